// The time the bakes of every controller took, gathered until the next report.
#pragma once

struct CustomisationTiming {
    float totalTime = 0;
    float mipsTime = 0;
    float dxt1Time = 0;
    float uploadTime = 0;
    float preUploadTime = 0;
    int customizationCount = 0;
};

CustomisationTiming& customisationTiming();
