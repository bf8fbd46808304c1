// Whether a localisation tag exists, for the compile-time check of TAG("...") arguments. The
// localisation lives above the compiler: the program installs its link at start-up; the base
// takes every tag. Not owned. Main thread only.
#pragma once

class eTagLookupLink {
public:
    virtual ~eTagLookupLink();

    virtual bool hasTag(const char* tag);
};

// The installed link, or the base.
eTagLookupLink& tagLookupLink();
// Null puts the base back; returns the link installed before.
eTagLookupLink* setTagLookupLink(eTagLookupLink* link) noexcept;
bool tagExists(const char* tag);
