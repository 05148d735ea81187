// Database faults: exception types carrying a message fit for the operator.
//
// Error is any failure the engine or this layer reports, with the engine's error codes
// and the operating system's error number when it gave them. Fault is the kind after
// which the attachment cannot be used any more (a damaged database, the engine's own
// consistency check, a failed system call, a lost server connection): the connection drops
// the attachment without another engine call, and every later use of the connection gives
// the same Fault until it is closed or opened again. Code that treats a failed lookup as
// "not found" must let a Fault through.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace norvik::fb {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& what, std::vector<long> codes = {}, int os_errno = 0)
      : std::runtime_error(what), codes_(std::move(codes)), os_errno_(os_errno) {}
  // The engine's error codes (isc_...), outermost first; empty for this layer's errors.
  const std::vector<long>& Codes() const { return codes_; }
  bool Has(long code) const {
    for (long c : codes_)
      if (c == code) return true;
    return false;
  }
  // errno of the failed system call the engine reported, 0 when none.
  int OsErrno() const { return os_errno_; }

 private:
  std::vector<long> codes_;
  int os_errno_ = 0;
};

class Fault : public Error {
 public:
  enum class Kind { kDamaged, kEngine, kSystemCall, kConnectionLost };
  Fault(Kind kind, const std::string& what, const Error& cause)
      : Error(what, cause.Codes(), cause.OsErrno()), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The kind of fault err is, when it is one that leaves the attachment unusable.
bool IsFault(const Error& err, Fault::Kind* kind = nullptr);

}  // namespace norvik::fb
