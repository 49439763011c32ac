/*
 * Strips control characters from a one-line edit through a validator that rewrites the input
 * instead of rejecting it.
 */
#include "platform/window/one_line_edit.h"

#include <QLineEdit>
#include <QValidator>

#include "platform/window/window_link.h"

namespace {

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Accepts every text once its control characters are out.
class OneLineValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // The caret moves back by the number of characters removed before it: "a", tab, "b" with the
  // caret at 3 becomes "ab" with the caret at 2.
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
      // Neither half of a surrogate pair is a control character.
      if (IsControl(input.at(i).unicode())) continue;
      kept.append(input.at(i));
      if (i < pos) ++newPos;
    }
    if (kept.size() != input.size()) {
      input = kept;
      pos = newPos;
    }
    return Acceptable;
  }
};

}  // namespace

void KeepEditOnOneLine(CWnd& edit) {
  auto* link = platform_internal::WindowLink::Of(&edit);
  auto* line = link ? qobject_cast<QLineEdit*>(link->Widget()) : nullptr;
  if (!line) return;
  // The line edit is the validator's parent and deletes it.
  auto* validator = new OneLineValidator(line);
  line->setValidator(validator);
  QString text = line->text();
  int pos = line->cursorPosition();
  validator->validate(text, pos);
  // Set only when something was removed, so clean text keeps its caret and undo history.
  if (text != line->text()) line->setText(text);
}
