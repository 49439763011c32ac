// The language of the command line's messages: Japanese under a Japanese
// locale, English otherwise.
//
// THREAD SAFETY: reads the environment; the main thread.
#pragma once

// True when messages to the user are Japanese: the locale's language
// (LC_ALL, LC_MESSAGES, LANG, the first that is set) is Japanese.
bool JapaneseMessages();

// `japanese` or `english`, by JapaneseMessages().
const char* Tr(const char* japanese, const char* english);
