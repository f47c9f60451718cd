// What screen readers and keyboard users get from the windows: the edit boxes' accessibility
// interface, spoken outcomes, and Enter on push buttons.
#pragma once

#include <initializer_list>

class QWidget;

namespace platform {

// Readies a loaded form for screen readers and the keyboard; called once per form, before it is
// first shown.
// - Its edit boxes are served to assistive technology by the program's own interface: setting,
//   inserting and replacing text through it is bounded like typing (MaxEditLength), a refused
//   call leaving the box as it was. Its read-only text (the help) is served by one that reads
//   it line by line as shown and writes nothing.
// - A box entered by Tab or Shift+Tab still has its text selected, but only once the focus has
//   been reported, so that a screen reader names the box before it reads the selection. Keys,
//   input-method text and clicks that arrive before then act as on Qt's own box, which selects
//   at once: typed text replaces the box's text, a click places the caret.
// - Enter on a focused push button presses it, as Space does; Enter elsewhere is left alone.
void PrepareAccessibility(QWidget* form);

// Has a screen reader speak what the given controls show, in order, those showing nothing left
// out: a label by its text, an edit box by its accessible name, a blank and its text; the parts
// joined by ". ". Nothing on screen changes and the focus stays where it is. Each call is
// spoken, even with the same text as the last one.
void AnnounceTexts(QWidget* form, std::initializer_list<const QWidget*> controls);

}  // namespace platform
