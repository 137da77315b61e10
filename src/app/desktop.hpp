#pragma once
// Handing a web address, a file or a folder to the desktop's default program
// goes through here, so that a test can see what would have opened (and say
// that nothing could open it) without starting a browser or file manager.
#include <QUrl>

namespace mapstead {

class Desktop {
public:
    virtual ~Desktop() = default;
    // False when the desktop has no program for the address or could not
    // start it.
    virtual bool open_url(const QUrl& url);
};

// The desktop in use: the real one unless a test installed its own.
Desktop& desktop();

// Installs `replacement` (not owned) for as long as it lives; nullptr returns
// to the real desktop.
void set_desktop(Desktop* replacement);

}  // namespace mapstead
