/*
 * Keys build a number as text in entry_, and Apply folds it into accumulator_ with the operator
 * pressed before it. An operator key therefore applies the waiting operation first and is stored
 * afterwards: in 1 + 2 * 3, pressing * makes 3, then = makes 9. typing_ decides whether entry_ or
 * accumulator_ is the current number, for Display as well.
 */
#include "accessories/Calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr std::size_t kMaxDigits = 14;
constexpr double kLimit = 1e14;  // what 14 digits can show
}  // namespace

bool Calculator::Press(char key) {
    // After an error digits are swallowed as handled, while other keys except C return false.
    if (error_ && key != 'C' && key != 'c') return key >= '0' && key <= '9';
    if ((key >= '0' && key <= '9') || key == '.') {
        if (!typing_) {
            entry_.clear();
            typing_ = true;
        }
        if (key == '.' && entry_.find('.') != std::string::npos) return true;
        // The point counts towards the 14 characters; further ones are dropped but still return
        // true.
        if (entry_.size() < kMaxDigits) entry_ += key;
        return true;
    }
    switch (key) {
        case '+':
        case '-':
        case '*':
        case '/':
            // A second operator in a row only replaces the first.
            if (typing_) Apply();
            operation_ = key;
            return true;
        case '=':
            if (typing_) Apply();
            operation_ = 0;
            return true;
        case 'C':
        case 'c':
            *this = Calculator();
            return true;
        case '<':
            // An emptied entry_ stays in typing, showing and counting as 0.
            if (typing_ && !entry_.empty()) entry_.pop_back();
            return true;
        default:
            return false;
    }
}

// Combines the result so far with the number typed, by the waiting operation.
void Calculator::Apply() {
    const double value = std::atof(entry_.c_str());
    switch (operation_) {
        case 0: accumulator_ = value; break;
        case '+': accumulator_ += value; break;
        case '-': accumulator_ -= value; break;
        case '*': accumulator_ *= value; break;
        case '/':
            if (value == 0) error_ = true;
            else accumulator_ /= value;
            break;
    }
    // 1e14 itself is an error, since it needs 15 digits.
    if (!std::isfinite(accumulator_) || std::fabs(accumulator_) >= kLimit) error_ = true;
    typing_ = false;
}

std::string Calculator::Display() const {
    if (error_) return "E";
    if (typing_) return entry_.empty() ? "0" : entry_;
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", accumulator_);
    return text;
}
