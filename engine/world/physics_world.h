// The rigid-body world's step as the application sees it: one sub-step of the given seconds,
// with every registered physics object called before and after. The rigid bodies themselves
// are not built yet; the registered objects already take part. Main thread only.
#pragma once

class ePhysicsStepClient {
public:
    virtual void beforeStep(float seconds) = 0;
    virtual void afterStep(float seconds) = 0;

protected:
    ~ePhysicsStepClient() = default;
};

void invokeOdeWorldStep(float seconds);
// Not owned; unregistering one that is not registered does nothing.
void registerPhysicsStepClient(ePhysicsStepClient* client);
void unregisterPhysicsStepClient(ePhysicsStepClient* client);

// The navigation module's one-time start-up; later calls do nothing.
void initNavigationModule();
