// The two addresses the program opens. Their values are settings of the
// build (the CMake cache entries ORVENDA_HELP_PAGE_URL and
// ORVENDA_SUPPORT_MAIL_ADDRESS).
#pragma once

inline constexpr const char* HelpPageUrl = ORVENDA_HELP_PAGE_URL;
inline constexpr const char* SupportMailAddress = ORVENDA_SUPPORT_MAIL_ADDRESS;
