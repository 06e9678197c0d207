// WebView2.h includes "EventToken.h", the name of the Windows SDK's header. MinGW-w64 ships the
// same declaration (EventRegistrationToken) as <eventtoken.h>; on a case-sensitive file system
// the SDK's spelling does not find it, so this forwards to it.
#pragma once
#include <eventtoken.h>
