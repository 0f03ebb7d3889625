#pragma once
// Components: named, owned, notified of each other's coming and going, and streamable.
#include <utility>
#include <vector>

#include "platform/base/Set.h"
#include "platform/base/String.h"
#include "platform/vcl/Object.h"
#include "platform/vcl/PropertyTable.h"

class TFiler;

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance };
using TComponentState = Set<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

// Components are made with Create<T>(owner, ...): the constructor takes the component into
// its owner's list, and Create then tells the owner (and through it the owner's other
// components) of the insertion. In C++ a component is not yet of its own class while its
// base constructor runs, so the insertion cannot be announced from there.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const String& Name() const { return FName; }
  // Raises EComponentError for an invalid identifier or a name another component of the same
  // owner already has.
  virtual void SetName(const String& NewName);
  TComponentState ComponentState() const { return FComponentState; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(std::u16string_view name) const;  // case-insensitive
  void InsertComponent(TComponent* component);  // with the insertion notification
  void RemoveComponent(TComponent* component);

  // Notification(c, opRemove) reaches this component when c is destroyed, even if c is not one
  // of its own components.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // The design position of a non-visual component ("Left"/"Top" in the stream).
  int DesignLeft() const { return FDesignLeft; }
  int DesignTop() const { return FDesignTop; }
  void SetDesignPosition(int left, int top) { FDesignLeft = left; FDesignTop = top; }
  bool HasDesignPosition() const { return FDesignLeft != 0 || FDesignTop != 0; }

  // Streaming.
  virtual String ClassName() const { return u"TComponent"; }
  virtual const TPropertyTable& PublishedProperties() const { return ClassPropertyTable(); }
  // Each class keeps its table in a static of its own, chained to its parent's.
  static const TPropertyTable& ClassPropertyTable();
  virtual void DefineProperties(TFiler& Filer);
  virtual void Loaded();
  // The stream defines the design position before the published properties.
  void DefinePositionProperties(TFiler& Filer);

  // State changes driven by streaming and design tools.
  void SetDesigning(bool value);
  void BeginLoading();   // csLoading and csReading
  void EndReading();     // csReading off; csLoading stays until Loaded
  void AbortLoading();   // both off, Loaded will not run
  void SetWritingState(bool writing);

  // The insertion notification the constructor could not send; Create calls it.
  void AfterConstruction();

  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void Destroying();

 private:
  void Insert(TComponent* component);
  static bool ValidName(std::u16string_view name);

  TComponent* FOwner = nullptr;
  String FName;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
  int FDesignLeft = 0;
  int FDesignTop = 0;
  int FTag = 0;
  bool FInsertAnnounced = false;
};

bool IsValidIdent(std::u16string_view s);

template <class T, class... Args>
T* Create(TComponent* AOwner, Args&&... args) {
  T* c = new T(AOwner, std::forward<Args>(args)...);
  c->AfterConstruction();
  return c;
}
