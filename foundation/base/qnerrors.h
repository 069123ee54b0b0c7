// Exceptions of the base library. Few routines throw: those whose callers
// catch a conversion error (the numeric edit control, text parsers).
#pragma once

#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& What) : std::runtime_error(What) {}
};
