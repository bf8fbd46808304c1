// eMenuListener: how menus and popups talk to the game application: pause and resume with a
// mask of pause bits, and post a command code that the application carries out at the end of
// the frame. Main thread only.
#pragma once

class eMenuListener {
public:
    virtual void menuActivated(int mask) = 0;
    virtual void menuPassivated(int mask) = 0;
    virtual void postCommand(int code) = 0;

protected:
    ~eMenuListener() = default;
};
