// The spreadsheet's events: listeners on the view and the document, the queue that carries
// their events to the GUI thread, and their delivery to the wrappers' sinks.
//
// The office calls the listeners on the calling thread (events our own call caused) or on a
// thread of the bridge (the user's actions). Either way a listener only keeps the event and
// posts its delivery; nothing runs the host's code inside the office's notification.
#include <com/sun/star/document/XEventListener.hpp>
#include <com/sun/star/sheet/ActivationEvent.hpp>
#include <com/sun/star/sheet/XActivationBroadcaster.hpp>
#include <com/sun/star/sheet/XActivationEventListener.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/util/ChangesEvent.hpp>
#include <com/sun/star/util/XChangesListener.hpp>
#include <com/sun/star/util/XChangesNotifier.hpp>
#include <com/sun/star/view/XSelectionChangeListener.hpp>
#include <com/sun/star/view/XSelectionSupplier.hpp>
#include <cppuhelper/implbase3.hxx>

#include "platform/officeserver/detail/ExcelImpl.h"
#include "platform/vcl/Application.h"

namespace officeserver::detail {

class ExcelListeners
    : public cppu::WeakImplHelper3<css::sheet::XActivationEventListener, css::view::XSelectionChangeListener,
                                   css::util::XChangesListener> {
 public:
  ExcelListeners(std::weak_ptr<ExcelApp> app, std::weak_ptr<ExcelBook> book)
      : FApp(std::move(app)), FBook(std::move(book)) {}

  void SAL_CALL activeSpreadsheetChanged(const css::sheet::ActivationEvent& e) override {
    Keep(ExcelEvent::SheetActivate, Reference<css::uno::XInterface>(e.ActiveSheet, UNO_QUERY));
  }
  void SAL_CALL selectionChanged(const css::lang::EventObject& e) override {
    Keep(ExcelEvent::SelectionChange, e.Source);
  }
  void SAL_CALL changesOccurred(const css::util::ChangesEvent& e) override {
    for (const css::util::ElementChange& c : e.Changes) {
      OUString what;
      c.Accessor >>= what;
      if (what != "cell-change") continue;
      Reference<css::uno::XInterface> target;
      c.ReplacedElement >>= target;
      if (!target.is()) c.Element >>= target;
      if (target.is()) Keep(ExcelEvent::Change, target);
    }
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  void Keep(ExcelEvent::Kind k, Reference<css::uno::XInterface> subject) {
    if (auto app = FApp.lock()) app->Post({k, FBook, std::move(subject), nullptr});
  }
  std::weak_ptr<ExcelApp> FApp;
  std::weak_ptr<ExcelBook> FBook;
};

// ---- attaching ----

void ExcelBook::AttachListeners() {
  // From the GUI thread and from the office's (a new view): one at a time.
  std::lock_guard g(AttachLock);
  if (!Open) return;
  auto app = A();
  const Reference<css::frame::XController> c = app->Call(u"Workbook.Events", [&] { return Model->getCurrentController(); });
  if (c == HookedController && Listeners) return;
  if (!Listeners) {
    // The office counts references to the listener; ours is ListenerRef.
    Listeners = new ExcelListeners(App, weak_from_this());
    ListenerRef = Reference<css::uno::XInterface>(static_cast<cppu::OWeakObject*>(Listeners));
    app->Call(u"Workbook.Events", [&] {
      Reference<css::util::XChangesNotifier> n(Model, UNO_QUERY);
      if (n.is()) n->addChangesListener(Reference<css::util::XChangesListener>(Listeners));
    });
  }
  app->Call(u"Workbook.Events", [&] {
    Reference<css::sheet::XActivationBroadcaster> act(c, UNO_QUERY);
    if (act.is()) act->addActivationEventListener(Reference<css::sheet::XActivationEventListener>(Listeners));
    Reference<css::view::XSelectionSupplier> sel(c, UNO_QUERY);
    if (sel.is()) sel->addSelectionChangeListener(Reference<css::view::XSelectionChangeListener>(Listeners));
  });
  HookedController = c;
}

void ExcelBook::DetachListeners() {
  std::lock_guard g(AttachLock);
  if (!Listeners) return;
  auto app = App.lock();
  if (app && app->Core && app->Core->Alive()) {
    try {
      app->Call(u"Workbook.Events", [&] {
        Reference<css::sheet::XActivationBroadcaster> act(HookedController, UNO_QUERY);
        if (act.is()) act->removeActivationEventListener(Reference<css::sheet::XActivationEventListener>(Listeners));
        Reference<css::view::XSelectionSupplier> sel(HookedController, UNO_QUERY);
        if (sel.is()) sel->removeSelectionChangeListener(Reference<css::view::XSelectionChangeListener>(Listeners));
        Reference<css::util::XChangesNotifier> n(Model, UNO_QUERY);
        if (n.is()) n->removeChangesListener(Reference<css::util::XChangesListener>(Listeners));
      });
    } catch (const Exception&) {
      // The document or the office is already gone: nothing to take off.
    }
  }
  HookedController.clear();
  Listeners = nullptr;
  ListenerRef.clear();
}

// ---- the queue ----

int ExcelApp::AddSinks(ExcelSinks s) {
  std::lock_guard g(EventLock);
  Sinks[NextSink] = std::move(s);
  return NextSink++;
}

bool ExcelApp::HasChangeSinks() {
  std::lock_guard g(EventLock);
  for (const auto& [id, s] : Sinks)
    if (s.Change) return true;
  return false;
}

void ExcelApp::RemoveSinks(int id) {
  std::lock_guard g(EventLock);
  Sinks.erase(id);
}

void ExcelApp::Post(ExcelEvent e) {
  {
    std::lock_guard g(EventLock);
    Events.push_back(std::move(e));
  }
  std::weak_ptr<ExcelApp> weak = weak_from_this();
  Application()->PostCall([weak] {
    if (auto app = weak.lock()) app->Deliver();
  });
}

void ExcelApp::Deliver() {
  for (;;) {
    ExcelEvent e;
    std::vector<ExcelSinks> sinks;
    {
      std::lock_guard g(EventLock);
      if (Events.empty()) return;
      e = std::move(Events.front());
      Events.pop_front();
      for (const auto& [id, s] : Sinks) sinks.push_back(s);
    }
    auto book = e.Book.lock();
    if (!book || !book->Open || !Core || !Core->Alive()) continue;
    try {
      switch (e.What) {
        case ExcelEvent::SheetActivate: {
          Reference<css::sheet::XSpreadsheet> sheet(e.Subject, UNO_QUERY);
          if (!sheet.is()) break;
          // The office may report one switch twice (the old and the new view, the insertion
          // and the activation): pass each change of the active sheet once.
          auto ws = book->WorksheetOf(sheet);
          const String name = ws->Name();
          if (name == book->LastActivated) break;
          book->LastActivated = name;
          // The selection of the new sheet is a new selection, even at the same address.
          book->LastSelectionSheet.clear();
          for (const auto& s : sinks)
            if (s.SheetActivate) s.SheetActivate(ws);
          break;
        }
        case ExcelEvent::SelectionChange: {
          Reference<css::view::XSelectionSupplier> sup(e.Subject, UNO_QUERY);
          if (!sup.is()) break;
          Reference<css::uno::XInterface> selected;
          Call(u"Worksheet.SelectionChange", [&] { sup->getSelection() >>= selected; });
          auto target = book->RangeOf(selected);
          if (!target) break;
          // The office reports one change several times: pass each new selection once.
          if (Call(u"Worksheet.SelectionChange", [&] { return SameSheet(target->Sheet()->Sheet, book->LastSelectionSheet); }) &&
              target->Block() == book->LastSelection)
            break;
          book->LastSelectionSheet = target->Sheet()->Sheet;
          book->LastSelection = target->Block();
          for (const auto& s : sinks)
            if (s.SelectionChange && s.SheetOfInterest &&
                Call(u"Worksheet.SelectionChange", [&] { return SameSheet(s.SheetOfInterest(), target->Sheet()->Sheet); }))
              s.SelectionChange(target);
          break;
        }
        case ExcelEvent::Change: {
          auto target = e.Target ? e.Target : book->RangeOf(e.Subject);
          if (!target) break;
          // Lookups: a change this layer reports may still be held, and stays so.
          const int at = Lookup(u"Worksheet.Change", [&] { return SheetIndex(target->Sheet()->Sheet); });
          for (const auto& s : sinks)
            if (s.Change && s.SheetOfInterest &&
                Lookup(u"Worksheet.Change", [&] { return SheetIndex(s.SheetOfInterest()); }) == at)
              s.Change(target);
          break;
        }
      }
    } catch (const Exception&) {
      // An event about something that went meanwhile (a deleted sheet, a closed book).
    }
  }
}

// The sheet a range or a selection lies on, and its block; null for anything else (a shape).
Excel::RangePtr ExcelBook::RangeOf(const Reference<css::uno::XInterface>& range) {
  if (!range.is()) return nullptr;
  return Call(u"Range", [&]() -> Excel::RangePtr {
    css::table::CellRangeAddress a;
    Reference<css::sheet::XCellRangeAddressable> one(range, UNO_QUERY);
    if (one.is()) {
      a = one->getRangeAddress();
    } else {
      Reference<css::sheet::XSheetCellRanges> many(range, UNO_QUERY);
      if (!many.is()) return nullptr;
      const auto all = many->getRangeAddresses();
      if (!all.getLength()) return nullptr;
      a = all[0];
    }
    Reference<css::sheet::XSpreadsheet> sheet = SheetAt(a.Sheet);
    if (!sheet.is()) return nullptr;
    return std::make_shared<Excel::Range>(shared_from_this(), std::make_shared<ExcelSheetRef>(ExcelSheetRef{sheet}),
                                          BlockOf(a));
  });
}

}  // namespace officeserver::detail
