#pragma once
// The inside of one document: its model, the application it belongs to.
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>

#include "platform/officeserver/detail/Connection.h"

namespace officeserver::detail {

class DocumentCore {
 public:
  DocumentCore(std::shared_ptr<ConnectionCore> app, Reference<css::lang::XComponent> doc)
      : FApp(std::move(app)), FDoc(std::move(doc)) {}
  ConnectionCore& App() const { return *FApp; }
  const std::shared_ptr<ConnectionCore>& AppPtr() const { return FApp; }
  // Raises EOleSysError when the document was closed.
  const Reference<css::lang::XComponent>& Doc() const;
  Reference<css::frame::XModel> Model() const { return Reference<css::frame::XModel>(Doc(), UNO_QUERY); }
  Reference<css::frame::XController> Controller() const;
  template <class F>
  auto Call(std::u16string_view what, F&& f) -> decltype(f()) {
    return FApp->Call(what, std::forward<F>(f));
  }
  // The document as interface I (a remote query: under the call's deadline).
  template <class I>
  Reference<I> Query() const {
    const auto& d = Doc();
    return FApp->Call(u"Document", [&] { return Reference<I>(d, UNO_QUERY_THROW); });
  }
  // What an object model keeps per document across its objects (caches, held writes).
  struct ModelState {
    virtual ~ModelState() = default;
  };
  std::shared_ptr<ModelState>& State() { return FState; }
  bool Closed() const { return !FDoc.is(); }
  void MarkClosed() { FDoc.clear(); }

 private:
  std::shared_ptr<ConnectionCore> FApp;
  Reference<css::lang::XComponent> FDoc;
  std::shared_ptr<ModelState> FState;
};

}  // namespace officeserver::detail
