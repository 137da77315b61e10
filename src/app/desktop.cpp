#include "app/desktop.hpp"

#include <QDesktopServices>

namespace mapstead {
namespace {

Desktop* installed = nullptr;

}  // namespace

bool Desktop::open_url(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

Desktop& desktop() {
    static Desktop real;
    return installed != nullptr ? *installed : real;
}

void set_desktop(Desktop* replacement) { installed = replacement; }

}  // namespace mapstead
