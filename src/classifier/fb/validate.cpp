/*
 * Runs the Firebird service manager's full validation on one database and gathers the text it
 * reports. Two parameter blocks come first, one to attach and one to start the action; the service
 * is then attached, started and queried until it has no more lines, and detached at the end. A
 * line that speaks of an error, or an engine error after attaching, clears ok, while a failure to
 * attach goes to the caller as an exception.
 */
#include "classifier/fb/validate.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>

#include "classifier/fb/fb_api.h"
#include "classifier/fb/lock_folder.h"

namespace norvik::fb {

using namespace Firebird;

namespace {

// The bytes are copied out because the builder owns its buffer and the callers dispose of the
// builder right afterwards.
std::vector<unsigned char> Buffer(IXpbBuilder* b) {
  return Call([&](ThrowStatusWrapper* s) {
    const unsigned char* p = b->getBuffer(s);
    return std::vector<unsigned char>(p, p + b->getBufferLength(s));
  });
}

bool MentionsError(std::string line) {
  // The unsigned char matters: cp1251 letters lie above 127, and std::tolower is undefined for the
  // negative values a signed char would give.
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return line.find("error") != std::string::npos || line.find("corrupt") != std::string::npos;
}

}  // namespace

ValidationResult ValidateDatabase(const std::string& path,
                                  const std::function<void(const std::string&)>& on_line) {
  PrepareEngine(path, false);
  IUtil* util = Master()->getUtilInterface();
  IXpbBuilder* attach = Call([&](ThrowStatusWrapper* s) {
    return util->getXpbBuilder(s, IXpbBuilder::SPB_ATTACH, nullptr, 0);
  });
  Call([&](ThrowStatusWrapper* s) {
    attach->insertString(s, isc_spb_user_name, "SYSDBA");
    attach->insertTag(s, isc_spb_utf8_filename);
  });
  std::vector<unsigned char> attach_spb = Buffer(attach);
  attach->dispose();
  IXpbBuilder* start = Call([&](ThrowStatusWrapper* s) {
    return util->getXpbBuilder(s, IXpbBuilder::SPB_START, nullptr, 0);
  });
  Call([&](ThrowStatusWrapper* s) {
    start->insertTag(s, isc_action_svc_repair);
    start->insertString(s, isc_spb_dbname, path.c_str());
    start->insertInt(s, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
  });
  std::vector<unsigned char> start_spb = Buffer(start);
  start->dispose();

  IProvider* prov = Master()->getDispatcher();
  IService* svc = nullptr;
  try {
    svc = Call([&](ThrowStatusWrapper* s) {
      return prov->attachServiceManager(s, "service_mgr", unsigned(attach_spb.size()),
                                        attach_spb.data());
    });
  } catch (...) {
    // The provider is needed only for attaching, so it is released on both paths, here before the
    // exception goes on.
    prov->release();
    throw;
  }
  prov->release();
  ValidationResult r;
  try {
    Call([&](ThrowStatusWrapper* s) {
      svc->start(s, unsigned(start_spb.size()), start_spb.data());
    });
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> out(16384);
    for (bool more = true; more;) {
      // Filling with the end mark keeps the parser from running into bytes of the previous answer
      // when the new one is shorter.
      std::fill(out.begin(), out.end(), isc_info_end);
      Call([&](ThrowStatusWrapper* s) {
        svc->query(s, 0, nullptr, sizeof items, items, unsigned(out.size()), out.data());
      });
      more = false;
      const unsigned char* p = out.data();
      const unsigned char* end = p + out.size();
      while (p < end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready) {
          more = true;  // no line yet
          break;
        }
        if (tag != isc_info_svc_line || p + 2 > end) break;
        // The length is two bytes, low byte first: 5 and 1 give 5 + 256 = 261.
        const unsigned len = unsigned(p[0] | (p[1] << 8));
        p += 2;
        if (len == 0) break;  // the validation has nothing more to say
        more = true;
        // The length is capped by what is left in the buffer, so a line cut short by the buffer's
        // end is not read past it.
        std::string line(reinterpret_cast<const char*>(p), std::min<size_t>(len, end - p));
        p += len;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (MentionsError(line)) r.ok = false;
        if (on_line) on_line(line);
        r.lines.push_back(std::move(line));
      }
    }
  } catch (const Error& e) {
    r.ok = false;
    if (on_line) on_line(e.what());
    r.lines.push_back(e.what());
  }
  try {
    // A successful detach also gives up the interface, so release is called only when detaching
    // failed.
    Call([&](ThrowStatusWrapper* s) { svc->detach(s); });
  } catch (const Error&) { svc->release(); }
  return r;
}

}  // namespace norvik::fb
