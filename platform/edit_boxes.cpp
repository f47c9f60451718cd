// Single-line edit boxes bounded in length: every way a text gets in is checked before Qt sees it,
// and what comes from another program is taken in one transfer and inserted here.
#include "platform/edit_boxes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#ifdef GLOKSON_HAVE_XCB
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#endif

namespace platform {

namespace {

TEditLengthGuard* GuardOf(QLineEdit* edit) {
  return edit->findChild<TEditLengthGuard*>(QString(), Qt::FindDirectChildrenOnly);
}

void Refuse(QLineEdit* edit) {
  QApplication::beep();
  if (TEditLengthGuard* guard = GuardOf(edit)) emit guard->refused();
}

bool Fits(const QLineEdit* edit, qsizetype inserted, qsizetype replaced) {
  // Subtracting first keeps the sum from overflowing whatever the inserted length.
  return inserted <= MaxEditLength - (edit->text().size() - replaced);
}

// The formats Qt's paste makes a text of, in the order it takes them.
const QString Utf8Format = QStringLiteral("text/plain;charset=utf-8");
const QString PlainFormat = QStringLiteral("text/plain");
const QString UrlsFormat = QStringLiteral("text/uri-list");

bool OffersText(const QStringList& formats) {
  return formats.contains(Utf8Format) || formats.contains(PlainFormat) ||
         formats.contains(UrlsFormat);
}

// What another program's selection offers, as far as a paste needs to know.
struct TOffer {
  bool answered = false;  // a list came within the wait
  qsizetype count = 0;
  bool text = false;  // a format among them that Qt's paste takes text from
};

#ifdef GLOKSON_HAVE_XCB
// As long as Qt waits for each step of a transfer.
constexpr int OwnerWaitMs = 5000;

// Reads the other program's list of formats on a connection of its own: Qt's takes every answer
// to itself, and Qt reads a list whole, naming each format. Only the atoms are read here, and
// only one more than the bound.
class TSelectionProbe {
 public:
  TSelectionProbe(const TSelectionProbe&) = delete;
  TSelectionProbe& operator=(const TSelectionProbe&) = delete;

  static TSelectionProbe* Instance() {
    static TSelectionProbe probe;
    if (probe.connection_ == nullptr) return nullptr;
    static const bool followed = [] {
      // Qt hears of every new owner, and of an owner offering anew; a list read before is then
      // another's.
      const auto forget = [](QClipboard::Mode mode) { probe.known_[Index(mode)].reset(); };
      QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, forget);
      return true;
    }();
    Q_UNUSED(followed);
    return &probe;
  }

  TOffer Ask(QClipboard::Mode mode) {
    xcb_connection_t* const c = connection_;
    const xcb_atom_t selection =
        mode == QClipboard::Selection ? xcb_atom_t{XCB_ATOM_PRIMARY} : clipboard_;
    // A late answer to an earlier ask that gave up must not count as this one's.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c)) std::free(stale);
    TOffer offer;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_NONE};
    std::free(reply);
    if (owner == XCB_NONE) return offer;
    // The owner is asked once: the menu's look and the paste chosen from it share its answer.
    std::optional<TKnown>& known = known_[Index(mode)];
    if (known && known->owner == owner) return known->offer;
    xcb_convert_selection(c, window_, selection, targets_, property_, XCB_CURRENT_TIME);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(OwnerWaitMs);
    std::optional<xcb_atom_t> answer;
    while (!answer) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
          const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
          if (notify->requestor == window_ && notify->selection == selection &&
              notify->target == targets_)
            answer = notify->property;
        }
        std::free(event);
      }
      if (answer || xcb_connection_has_error(c) != 0) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left));
    }
    if (!answer) return offer;
    offer.answered = true;
    if (*answer == XCB_NONE) {
      known = TKnown{owner, offer};
      return offer;
    }
    xcb_get_property_reply_t* list =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, window_, *answer, XCB_GET_PROPERTY_TYPE_ANY,
                                                0, static_cast<uint32_t>(MaxOfferedFormats + 1)),
                               nullptr);
    xcb_delete_property(c, window_, *answer);
    xcb_flush(c);
    if (list == nullptr) return offer;
    if (list->type == incr_) {
      // A list sent in chunks is longer than one request carries, far beyond the bound.
      offer.count = MaxOfferedFormats + 1;
    } else if (list->type == XCB_ATOM_ATOM && list->format == 32) {
      const int length = xcb_get_property_value_length(list) / 4;
      offer.count = length + list->bytes_after / 4;
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list));
      const std::vector<xcb_atom_t> texts = TextAtoms();
      for (int i = 0; i < length && !offer.text; ++i)
        offer.text = std::find(texts.begin(), texts.end(), atoms[i]) != texts.end();
    }
    std::free(list);
    // An owner that did not answer in time is asked again: it may only have been slow.
    known = TKnown{owner, offer};
    return offer;
  }

 private:
  TSelectionProbe() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
      return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    connection_ = c;
    clipboard_ = Intern("CLIPBOARD", false);
    targets_ = Intern("TARGETS", false);
    incr_ = Intern("INCR", false);
    property_ = Intern("GLOKSON_OFFERED_FORMATS", false);
  }
  ~TSelectionProbe() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  xcb_atom_t Intern(const char* name, bool onlyIfExists) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_,
                              xcb_intern_atom(connection_, onlyIfExists ? 1 : 0,
                                              static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // The targets Qt makes text/plain, text/plain;charset=utf-8 or text/uri-list of; asked each
  // time, since another program may have made a name since.
  std::vector<xcb_atom_t> TextAtoms() const {
    std::vector<xcb_atom_t> atoms{XCB_ATOM_STRING};
    for (const char* name : {"UTF8_STRING", "TEXT", "text/plain", "text/plain;charset=utf-8",
                             "text/uri-list", "text/x-moz-url"}) {
      const xcb_atom_t atom = Intern(name, true);
      if (atom != XCB_ATOM_NONE) atoms.push_back(atom);
    }
    return atoms;
  }

  struct TKnown {
    xcb_window_t owner;
    TOffer offer;
  };
  static int Index(QClipboard::Mode mode) { return mode == QClipboard::Selection ? 1 : 0; }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  std::optional<TKnown> known_[2];
  xcb_atom_t clipboard_ = XCB_ATOM_NONE;
  xcb_atom_t targets_ = XCB_ATOM_NONE;
  xcb_atom_t incr_ = XCB_ATOM_NONE;
  xcb_atom_t property_ = XCB_ATOM_NONE;
};
#endif

// What another program's X selection offers, read before Qt is asked; none off X11 or where the
// program holds the selection itself, and Qt's own answer counts.
std::optional<TOffer> OfferOnX11(QClipboard::Mode mode) {
#ifdef GLOKSON_HAVE_XCB
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard())
    return std::nullopt;
  if (TSelectionProbe* probe = TSelectionProbe::Instance()) return probe->Ask(mode);
#else
  Q_UNUSED(mode);
#endif
  return std::nullopt;
}

// Whether a paste could take text from what the clipboard (or the X selection) offers, with the
// owner asked no more than once and Qt not at all for a list beyond the bound.
bool Pastable(const std::optional<TOffer>& offer, QClipboard::Mode mode) {
  if (offer) return offer->answered && offer->text && offer->count <= MaxOfferedFormats;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  return data != nullptr && OffersText(data->formats());
}

// The text Qt's paste or drop would make of data, fetched with a single request. QMimeData::text()
// would ask for UTF-8 text, then for plain text, then for a URL list, each ask waiting Qt's whole
// timeout on an owner that does not answer; and an empty list of formats is asked for again at
// every ask. So the list is read once and only the format Qt's text() would take is fetched.
std::optional<QString> TakeText(const QMimeData* data, const QStringList& formats) {
  QString text;
  if (formats.contains(Utf8Format) || formats.contains(PlainFormat)) {
    // On X11 the plain format stands for UTF8_STRING, STRING or TEXT, which Qt hands over
    // already turned into UTF-8, as every other platform does.
    text = QString::fromUtf8(data->data(formats.contains(Utf8Format) ? Utf8Format : PlainFormat));
  } else if (formats.contains(UrlsFormat)) {
    // What QMimeData::text() makes of a list of files or links.
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) text += url.toDisplayString() + u'\n';
    if (urls.size() == 1) text.chop(1);
  }
  // An empty text is also what a failed or timed-out transfer gives.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Qt's paste is an undo step of its own, apart from the typing before and after it. QLineEdit
// has no call for that, but moving the cursor ends a step the same way; it goes back at once,
// with the selection as it was.
void EndUndoStep(QLineEdit* edit) {
  const int length = static_cast<int>(edit->text().size());
  if (length == 0) return;
  const int cursor = edit->cursorPosition();
  const int start = edit->selectionStart();
  const int selected = edit->selectionLength();
  edit->setCursorPosition(cursor > 0 ? cursor - 1 : cursor + 1);
  if (selected > 0 && cursor == start)
    edit->setSelection(start + selected, -selected);
  else if (selected > 0)
    edit->setSelection(start, selected);
  else
    edit->setCursorPosition(cursor);
}

// The paste keys that mean the X selection: Qt's box takes Ctrl+Shift+Insert so under the plain
// X11 key scheme, the one scheme binding it to paste that binds nothing to Replace.
QClipboard::Mode PasteModeOf(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Insert && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
      QGuiApplication::clipboard()->supportsSelection() &&
      QKeySequence::keyBindings(QKeySequence::Replace).isEmpty())
    return QClipboard::Selection;
  return QClipboard::Clipboard;
}

// Whether Qt's box takes the key as typing: control characters (Backspace) add nothing, and
// with Ctrl or Ctrl+Shift a letter is a command (Ctrl+Z), whatever text the key carries.
bool InsertsText(const QKeyEvent& key) {
  const QString text = key.text();
  if (text.isEmpty()) return false;
  const QChar c = text.front();
  if (c.category() == QChar::Other_Format) return true;
  if (key.modifiers() == Qt::ControlModifier ||
      key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// An item of the box's menu as Qt's own menu has it: Qt's caption and icon, its shortcut shown.
QAction* AddItem(QMenu* menu, const char* caption, QKeySequence::StandardKey key, const char* icon,
                 bool enabled) {
  QString text = QCoreApplication::translate("QLineEdit", caption);
  if (key != QKeySequence::UnknownKey &&
      !QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) &&
      QGuiApplication::styleHints()->showShortcutsInContextMenus())
    text += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
  QAction* action = menu->addAction(text);
  const QIcon themed = QIcon::fromTheme(QLatin1String(icon));
  if (!themed.isNull()) action->setIcon(themed);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

void RefuseInput(QLineEdit* edit) { Refuse(edit); }

bool InsertBounded(QLineEdit* edit, const QString& text) {
  if (edit->isReadOnly() || !Fits(edit, text.size(), edit->selectedText().size())) {
    Refuse(edit);
    return false;
  }
  if (text.isEmpty() && !edit->hasSelectedText()) return true;
  EndUndoStep(edit);
  edit->insert(text);
  EndUndoStep(edit);
  return true;
}

bool PasteInto(QLineEdit* edit, QClipboard::Mode mode) {
  if (edit->isReadOnly()) {
    Refuse(edit);
    return false;
  }
  // Nothing offered as text is nothing to paste; a list beyond the bound is refused unread.
  if (const std::optional<TOffer> offer = OfferOnX11(mode)) {
    if (!offer->answered || !offer->text) return false;
    if (offer->count > MaxOfferedFormats) {
      Refuse(edit);
      return false;
    }
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  const QStringList formats = data != nullptr ? data->formats() : QStringList();
  // Nothing offered as text is nothing to paste, and no fault: silent as in Qt's box, and the
  // selection kept as the Windows edit box keeps it (Qt's would paste nothing over it). An owner
  // that lists no formats at all, not even after Qt's wait, is taken so too.
  if (!OffersText(formats)) return false;
  const std::optional<QString> text = TakeText(data, formats);
  if (!text) {
    Refuse(edit);
    return false;
  }
  return InsertBounded(edit, *text);
}

TEditLengthGuard::TEditLengthGuard(QLineEdit* edit) : QObject(edit), edit_(edit) {
  edit->installEventFilter(this);
}

bool TEditLengthGuard::Admit(qsizetype inserted, qsizetype replaced) {
  if (Fits(edit_, inserted, replaced)) return true;
  Refuse(edit_);
  return false;
}

// Qt's own menu, made here: Qt's would ask the clipboard's owner for its whole text only to
// decide whether the paste item is enabled. Whether it offers a format Qt's paste takes text from
// is enough for that.
void TEditLengthGuard::ShowContextMenu(const QPoint& globalPos) {
  QLineEdit* edit = edit_;
  auto* menu = new QMenu(edit);
  menu->setObjectName(QStringLiteral("qt_edit_menu"));
  const bool normal = edit->echoMode() == QLineEdit::Normal;
  const bool selected = edit->hasSelectedText();
  QObject::connect(AddItem(menu, "&Undo", QKeySequence::Undo, "edit-undo", edit->isUndoAvailable()),
                   &QAction::triggered, edit, &QLineEdit::undo);
  QObject::connect(AddItem(menu, "&Redo", QKeySequence::Redo, "edit-redo", edit->isRedoAvailable()),
                   &QAction::triggered, edit, &QLineEdit::redo);
  menu->addSeparator();
  QObject::connect(AddItem(menu, "Cu&t", QKeySequence::Cut, "edit-cut", selected && normal),
                   &QAction::triggered, edit, &QLineEdit::cut);
  QObject::connect(AddItem(menu, "&Copy", QKeySequence::Copy, "edit-copy", selected && normal),
                   &QAction::triggered, edit, &QLineEdit::copy);
  const bool pastable = Pastable(OfferOnX11(QClipboard::Clipboard), QClipboard::Clipboard);
  QObject::connect(AddItem(menu, "&Paste", QKeySequence::Paste, "edit-paste", pastable),
                   &QAction::triggered, edit, [edit] { PasteInto(edit, QClipboard::Clipboard); });
  QObject::connect(AddItem(menu, "Delete", QKeySequence::UnknownKey, "edit-delete", selected),
                   &QAction::triggered, edit, [edit] {
                     if (!edit->hasSelectedText()) return;
                     edit->del();
                     EndUndoStep(edit);
                   });
  menu->addSeparator();
  QObject::connect(AddItem(menu, "Select All", QKeySequence::SelectAll, "edit-select-all",
                           !edit->text().isEmpty() && edit->selectedText() != edit->text()),
                   &QAction::triggered, edit, &QLineEdit::selectAll);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

// A drop from elsewhere, as Qt's box takes it: the caret it showed while the text hovered goes,
// the text goes in at the drop point, nothing is replaced.
bool TEditLengthGuard::Drop(QDropEvent* drop) {
  const QMimeData* data = drop->mimeData();
  const std::optional<QString> text =
      data != nullptr ? TakeText(data, data->formats()) : std::nullopt;
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(edit_, &leave);
  if (!text || !Admit(text->size(), 0)) {
    if (!text) Refuse(edit_);
    drop->ignore();
    return false;
  }
  edit_->setCursorPosition(edit_->cursorPositionAt(drop->position().toPoint()));
  drop->acceptProposedAction();
  edit_->insert(*text);
  return true;
}

bool TEditLengthGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_ || edit_->isReadOnly()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Paste)) {
        PasteInto(edit_, PasteModeOf(*key));
        return true;
      }
      if (InsertsText(*key)) return !Admit(key->text().size(), edit_->selectedText().size());
      return false;
    }
    case QEvent::MouseButtonRelease: {
      // X11's middle-click pastes the selection where the press put the cursor, replacing nothing.
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
        return false;
      edit_->deselect();
      PasteInto(edit_, QClipboard::Selection);
      return true;
    }
    case QEvent::ContextMenu:
      if (edit_->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
      ShowContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Moving text within the box makes it no longer, and its text is at hand.
      if (drop->source() == edit_) return false;
      Drop(drop);
      return true;
    }
    case QEvent::InputMethod: {
      const auto* input = static_cast<QInputMethodEvent*>(event);
      if (input->commitString().isEmpty()) return false;
      const qsizetype replaced = input->replacementLength() != 0
                                     ? qsizetype{input->replacementLength()}
                                     : edit_->selectedText().size();
      return !Admit(input->commitString().size(), replaced);
    }
    default:
      return false;
  }
}

void BoundEditBox(QWidget* control) {
  auto* edit = qobject_cast<QLineEdit*>(control);
  if (edit == nullptr) return;
  edit->setMaxLength(INT_MAX);
  new TEditLengthGuard(edit);
}

}  // namespace platform
