// The arithmetic of the calculator accessory: a four-function calculator
// that works left to right as a pocket calculator does (1 + 2 * 3 = 9).
#pragma once

#include <string>

class Calculator {
public:
    // Feeds one key: a digit or '.', one of + - * /, '=', 'C' (clear) or '<'
    // (take back the last digit). False when the key means nothing to it.
    bool Press(char key);
    // What the display shows: the number being typed, or the last result;
    // "E" after a division by zero or an overflow, until C.
    std::string Display() const;
    // The operation waiting for its second number, or 0.
    char Operation() const { return operation_; }

private:
    void Apply();

    std::string entry_;        // the digits typed since the last operation
    double accumulator_ = 0;   // the result so far
    char operation_ = 0;
    bool typing_ = false;      // entry_ holds a number being typed
    bool error_ = false;
};
