// What the word processor's objects share: the document's controller and view cursor,
// property access, dispatch commands, errors and optional arguments.
#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>

#include "platform/officeserver/detail/WordImpl.h"

namespace officeserver::detail::word {

// Supplies what the word processor's objects are built on: the way from the open document to its
// model, window and cursor, property access by name, commands sent to the frame, and defaults for
// omitted arguments. Frame and ViewCursor go through Controller, and that through Model, so both
// fail when the document has no window. Errors are raised as exceptions, not returned.
Reference<css::frame::XModel> DocCtx::Model() const { return Reference<css::frame::XModel>(Component, UNO_QUERY_THROW); }

Reference<css::frame::XController> DocCtx::Controller() const {
  auto ctrl = Model()->getCurrentController();
  if (!ctrl.is()) Fail(u"The document has no window.");
  return ctrl;
}

Reference<css::frame::XFrame> DocCtx::Frame() const { return Controller()->getFrame(); }

Reference<text::XTextViewCursor> DocCtx::ViewCursor() const {
  Reference<text::XTextViewCursorSupplier> s(Controller(), UNO_QUERY_THROW);
  return s->getViewCursor();
}

bool DocCtx::Headless() const { return Core->Instance()->Options().Headless; }

void Fail(const String& message) { throw EOleException(message, DISP_E_EXCEPTION, u"harbor.officeserver"); }

// A bad index has its own code, apart from Fail's general one. Item 5 of Sections gives a text
// that begins with "Sections:" and ends in "(5)".
void FailIndex(std::u16string_view collection, int index) {
  throw EOleSysError(String(collection) + u": the requested member of the collection does not exist (" + IntToStr(index) + u")",
                     DISP_E_BADINDEX);
}

Reference<css::beans::XPropertySet> Props(const Reference<css::uno::XInterface>& x) {
  // This query does not throw, so an empty reference or an object without properties ends in the
  // message below.
  Reference<css::beans::XPropertySet> ps(x, UNO_QUERY);
  if (!ps.is()) Fail(u"The object has no properties.");
  return ps;
}

Any GetProp(const Reference<css::uno::XInterface>& x, const char* name) {
  return Props(x)->getPropertyValue(OUString::createFromAscii(name));
}

void SetProp(const Reference<css::uno::XInterface>& x, const char* name, const Any& value) {
  Props(x)->setPropertyValue(OUString::createFromAscii(name), value);
}

int GetInt(const Reference<css::uno::XInterface>& x, const char* name) {
  const Any a = GetProp(x, name);
  sal_Int32 v = 0;
  // The extraction also widens smaller integers; a bool or a string is refused and ends in the
  // Fail below.
  if (a >>= v) return v;
  // Enumerations come as their own type.
  if (a.getValueTypeClass() == css::uno::TypeClass_ENUM) return *static_cast<const sal_Int32*>(a.getValue());
  Fail(u"The property " + Utf8ToString(name) + u" is not a number.");
}

void Dispatch(const DocCtx& c, const char* command, const Sequence<css::beans::PropertyValue>& args) {
  Reference<css::frame::XDispatchProvider> provider(c.Frame(), UNO_QUERY_THROW);
  auto helper = css::frame::DispatchHelper::create(c.Core->Instance()->Context());
  // The empty target name and search flags of 0 address the frame itself.
  helper->executeDispatch(provider, OUString::createFromAscii(command), "", 0, args);
}

// Only an empty variant takes the default: a given 0 stays 0.
int IntArg(const OleVariant& v, int def) { return v.IsEmpty() ? def : v.AsInteger(); }
double DblArg(const OleVariant& v, double def) { return v.IsEmpty() ? def : v.AsDouble(); }
bool BoolArg(const OleVariant& v, bool def) { return v.IsEmpty() ? def : v.AsBool(); }

}  // namespace officeserver::detail::word
