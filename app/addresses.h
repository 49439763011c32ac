// The addresses the program opens. Their values are settings of the build
// (the CMake cache entries ORVENDA_HELP_PAGE_URL and
// ORVENDA_SUPPORT_MAIL_ADDRESS), and the places of the help page that
// comes with the program, from its own folder.
#pragma once

inline constexpr const char* HelpPageUrl = ORVENDA_HELP_PAGE_URL;
inline constexpr const char* SupportMailAddress = ORVENDA_SUPPORT_MAIL_ADDRESS;
// In a build tree, beside the program.
inline constexpr const char* HelpPageInBuildTree = "help/index.html";
// Installed: in the documentation folder ("../share/doc/orvenda/...").
inline constexpr const char* HelpPageInstalled = ORVENDA_INSTALLED_HELP;
