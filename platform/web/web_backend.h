// The browser back-end: the page's canvas as the screen, its key events as
// the keyboard, and retraces paced to 70 a second from the page's animation
// frames. The program's waits suspend it (Asyncify) and give the browser its
// turn; the page object that the module was created with
// (Module.packviewPage, platform/web/page/packview_page.js) does the rest.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace pc::web {

std::unique_ptr<Backend> make_web_backend();

}  // namespace pc::web
