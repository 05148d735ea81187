// The files of the service's web page (src/service/web/: plain HTML, CSS and JavaScript,
// no build step of their own), embedded in the library when it is built and served from
// memory: GET / is the form, /web/style.css and /web/app.js what it loads. Nothing else is
// loaded, from here or from elsewhere.
//
// Example:
//   for (const WebAsset& a : WebAssets())
//     server.Get(a.path, [&a](const auto&, auto& res) {
//       res.set_content(reinterpret_cast<const char*>(a.data), a.size, a.type);
//     });
#pragma once
#include <cstddef>
#include <span>

namespace norvik::service {

struct WebAsset {
  const char* path;  // the path it is served at
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

// Every file of the page (defined in the source the build generates from the files).
std::span<const WebAsset> WebAssets();

}  // namespace norvik::service
