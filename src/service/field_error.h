// A request the service refuses: which field of it is wrong and why. Answered with 400 and
// the JSON object {"error": "<field>: <reason>", "field": "<field>", "reason": "<reason>"}.
#pragma once
#include <stdexcept>
#include <string>

namespace norvik::service {

class FieldError : public std::runtime_error {
 public:
  // field: the JSON path of the value ("address", "[3].codes[1]", "q"; "body" for the whole
  // body). reason: plain ASCII English.
  FieldError(std::string field, std::string reason)
      : std::runtime_error(field + ": " + reason),
        field_(std::move(field)),
        reason_(std::move(reason)) {}
  const std::string& field() const { return field_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string field_, reason_;
};

}  // namespace norvik::service
