// The common interface of the input controls (text, number and date fields)
// and the selection lists, so that a dialog can pass keys to whichever
// control has the focus without knowing its kind.
//
// The slot order of the virtual operations is fixed: HandleKey, Text, Put,
// Reset, Activate, Deactivate, CurrentIndex. Only CurrentIndex has a base
// implementation. The destructor is not virtual: an owner destroys a
// control through its concrete type (the concrete classes are final), and
// every concrete destructor first deactivates the control.
#pragma once

#include "screen/Keyboard.h"

class Control {
  public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Returns 1 when the key finishes the control (or, for the lists, makes
    // a choice), 0 otherwise.
    virtual int HandleKey(KeyCode key) = 0;
    // The control's current text; it stays valid until the next operation on
    // the control. The lists return nullptr when they are empty.
    virtual const char* Text() = 0;
    virtual void Put(const char* text) = 0;
    virtual void Reset() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    // The position of the current item of a list; -1 for the fields.
    virtual int CurrentIndex() { return -1; }

  protected:
    Control() = default;
    ~Control() = default;
};
