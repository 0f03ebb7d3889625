/*
 * Gives components ownership, names, change notices and the state flags that streaming and design
 * tools rely on. An owner keeps raw pointers to its children and deletes them in its destructor,
 * while the child's back pointer and the owner's list are updated together in Insert and
 * RemoveComponent. News of an insertion or removal travels down the ownership tree through
 * Notification, and components with different owners hear of each other through mutual
 * FFreeNotifies links. Creation takes two steps: the constructor links the component to its owner,
 * then AfterConstruction announces it.
 */
#include "platform/vcl/Component.h"

#include <algorithm>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Filer.h"

// Accepts a letter or underscore first, then letters, digits or underscores. Every UTF-16 unit
// from 0x80 up counts as a letter, so non-ASCII names pass. "Edit1" is valid; "1Edit" and the
// empty string are not.
bool IsValidIdent(std::u16string_view s) {
  if (s.empty()) return false;
  auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c >= 0x80; };
  if (!letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(), [&](char16_t c) { return letter(c) || (c >= u'0' && c <= u'9'); });
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->Insert(this);
}

void TComponent::AfterConstruction() {
  // The flag keeps the announcement to one per insertion: InsertComponent sets it too, so a
  // component already announced there is not announced again here.
  if (FOwner && !FInsertAnnounced) {
    FInsertAnnounced = true;
    FOwner->Notification(this, opInsert);
  }
}

TComponent::~TComponent() {
  // The whole subtree is flagged csDestroying before the first notice goes out, so handlers can
  // already see the state.
  Destroying();
  // Everyone that asked to hear of our end hears of it now.
  const std::vector<TComponent*> notifies = std::move(FFreeNotifies);
  FFreeNotifies.clear();
  for (TComponent* c : notifies) {
    // Our entry is taken out of the other side's list before it is notified, so that it holds no
    // pointer to a component that is going away.
    c->FFreeNotifies.erase(std::remove(c->FFreeNotifies.begin(), c->FFreeNotifies.end(), this), c->FFreeNotifies.end());
    c->Notification(this, opRemove);
  }
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    FComponents.pop_back();
    // Children go last first. Clearing the owner stops the child's destructor from calling
    // RemoveComponent on a list that is being emptied here.
    child->FOwner = nullptr;
    delete child;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
  // The early return also ends the recursion for a subtree that is already marked.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
  return FComponents[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::u16string_view name) const {
  // Unnamed components may be many, so an empty name matches none of them. SetName relies on this
  // when it clears a name.
  if (name.empty()) return nullptr;
  const String upper = UpperCase(name);
  for (TComponent* c : FComponents)
    if (UpperCase(c->FName) == upper) return c;
  return nullptr;
}

bool TComponent::ValidName(std::u16string_view name) { return name.empty() || IsValidIdent(name); }

void TComponent::SetName(const String& NewName) {
  if (NewName == FName) return;
  if (!ValidName(NewName)) throw EComponentError(u"''" + NewName + u"'' is not a valid component name");
  if (FOwner) {
    const TComponent* other = FOwner->FindComponent(NewName);
    // The search ignores case, so changing "edit1" to "Edit1" finds this component itself, which
    // must not count as a clash.
    if (other && other != this) throw EComponentError(u"A component named " + NewName + u" already exists");
  }
  FName = NewName;
}

// Links both sides without checking names or sending a notice; the constructor and InsertComponent
// build on it. A designing owner passes csDesigning on to the newcomer and its children.
void TComponent::Insert(TComponent* component) {
  FComponents.push_back(component);
  component->FOwner = this;
  if (FComponentState.Contains(csDesigning)) component->SetDesigning(true);
}

void TComponent::InsertComponent(TComponent* component) {
  if (component == nullptr || component->FOwner == this) return;
  if (!component->FName.empty() && FindComponent(component->FName))
    throw EComponentError(u"A component named " + component->FName + u" already exists");
  // The name check comes first, so a clash throws while the component still belongs to its old
  // owner.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  Insert(component);
  component->FInsertAnnounced = true;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->FOwner != this) return;
  // Sent before the erase, so the component being removed is still in the list and hears of its
  // own removal as well.
  Notification(component, opRemove);
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
  component->FOwner = nullptr;
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Owned components hear what their owner hears. Iterate over a copy: a handler may free.
  const std::vector<TComponent*> children = FComponents;
  // Children are told last first, and each is looked up in the live list before the call, so one
  // that an earlier handler removed is skipped.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (std::find(FComponents.begin(), FComponents.end(), *it) != FComponents.end()) (*it)->Notification(AComponent, Operation);
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Components with the same owner need no link, since the owner's notification reaches both.
  // Otherwise the link is stored on both sides, once each, so whichever dies first can tell the
  // other.
  if (FOwner == nullptr || component->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
      FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) == component->FFreeNotifies.end())
      component->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
  if (component)
    component->FFreeNotifies.erase(std::remove(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this),
                                   component->FFreeNotifies.end());
}

const TPropertyTable& TComponent::ClassPropertyTable() {
  // Built on the first call and shared by all instances afterwards.
  static const TPropertyTable table = [] {
    TPropertyTable t;
    TPropInfo name{u"Name", TPropKind::pkString,
                   [](const TComponent& c) { return TPropValue{c.Name()}; },
                   [](TComponent& c, const TPropValue& v) { c.SetName(std::get<String>(v)); },
                   [](const TComponent&) { return false; },  // the header carries the name
                   {}, {}};
    t.Add(std::move(name));
    t.Integer(u"Tag", &TComponent::Tag, &TComponent::SetTag, 0);
    return t;
  }();
  return table;
}

void TComponent::DefineProperties(TFiler&) {}

void TComponent::DefinePositionProperties(TFiler& Filer) {
  // Both coordinates are written if either is non-zero: left 0 and top 40 stores both. A reader
  // ignores this flag and uses just the read callbacks.
  const bool has = HasDesignPosition();
  Filer.DefineProperty(u"Left", [this](TReader& r) { FDesignLeft = r.ReadInteger(); },
                       [this](TWriter& w) { w.WriteInteger(FDesignLeft); }, has);
  Filer.DefineProperty(u"Top", [this](TReader& r) { FDesignTop = r.ReadInteger(); },
                       [this](TWriter& w) { w.WriteInteger(FDesignTop); }, has);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetDesigning(bool value) {
  if (value) FComponentState.Include(csDesigning); else FComponentState.Exclude(csDesigning);
  for (TComponent* c : FComponents) c->SetDesigning(value);
}

void TComponent::BeginLoading() { FComponentState.Include(csLoading).Include(csReading); }
void TComponent::EndReading() { FComponentState.Exclude(csReading); }
void TComponent::AbortLoading() { FComponentState.Exclude(csReading).Exclude(csLoading); }

void TComponent::SetWritingState(bool writing) {
  if (writing) FComponentState.Include(csWriting); else FComponentState.Exclude(csWriting);
}
