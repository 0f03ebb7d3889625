/*
 * Checks component ownership, free notifications, naming and the designing state, mostly by
 * comparing a log of events with the expected order. TLogged components append to that log through
 * gLog, which the fixture points at its own vector while a test runs. Tests clear the log just
 * before the step they examine, so that the events of their setup do not count.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/Exceptions.h"
#include "platform/vcl/Component.h"

namespace {

std::vector<std::string>* gLog = nullptr;
// Tags by address: while a component is being freed it is no longer of its own class, so
// handlers (and this log) may only compare pointers.
std::map<const TComponent*, std::string> gTags;

class TLogged : public TComponent {
 public:
  // The tag is stored only after the base constructor has run, so an insertion announced from
  // inside that constructor would not find it yet.
  TLogged(TComponent* owner, std::string tag) : TComponent(owner), Tag(std::move(tag)) { gTags[this] = Tag; }
  // Logs before the base destructor runs, so "free a" comes ahead of the " -a" entries of those
  // told about it.
  ~TLogged() override {
    if (gLog) gLog->push_back("free " + Tag);
  }
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (gLog && c != this) {
      const auto it = gTags.find(c);
      gLog->push_back(Tag + (op == opInsert ? " +" : " -") + (it != gTags.end() ? it->second : "?"));
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    if (gLog) gLog->push_back("loaded " + Tag);
  }
  std::string Tag;
};

class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { gLog = &Log; }
  // The log dies with the fixture, so a component freed later must find a null pointer here.
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> Log;
};

}  // namespace

TEST_F(ComponentTest, OwnerFreesWhatItOwnsAndHearsOfItsComing) {
  auto* form = Create<TLogged>(nullptr, "form");
  auto* a = Create<TLogged>(form, "a");
  Create<TLogged>(form, "b");
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(0), a);
  // The owner hears of each new component; already owned ones hear it through their owner.
  EXPECT_EQ(Log, (std::vector<std::string>{"form +a", "a +b", "form +b"}));
  Log.clear();
  delete form;
  // Owned components go in reverse order of creation, after the owner's own destructor body. No "
  // -" entry appears: nobody in a dying tree is told about the others.
  EXPECT_EQ(Log, (std::vector<std::string>{"free form", "free b", "free a"}));
}

TEST_F(ComponentTest, FreeingAnOwnedComponentRemovesItAndTellsItsSiblings) {
  TLogged form(nullptr, "form");
  auto* a = Create<TLogged>(&form, "a");
  Create<TLogged>(&form, "b");
  Log.clear();
  delete a;
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"free a", "b -a", "form -a"}));
}

TEST_F(ComponentTest, FreeNotificationReachesComponentsOfOtherOwners) {
  TLogged formA(nullptr, "formA");
  TLogged formB(nullptr, "formB");
  auto* prev = Create<TLogged>(&formA, "prev");
  auto* settings = Create<TLogged>(&formB, "settings");
  settings->FreeNotification(prev);
  Log.clear();
  delete settings;
  EXPECT_NE(std::find(Log.begin(), Log.end(), "prev -settings"), Log.end());
  // Once told, the link is gone: freeing prev later tells nobody about settings.
  Log.clear();
  delete prev;
  EXPECT_EQ(std::count(Log.begin(), Log.end(), "free prev"), 1);
}

TEST_F(ComponentTest, NamesAreIdentifiersUniqueWithinTheOwner) {
  TComponent form(nullptr);
  auto* a = Create<TComponent>(&form);
  auto* b = Create<TComponent>(&form);
  a->SetName(u"zxPrev1");
  EXPECT_EQ(form.FindComponent(u"ZXPREV1"), a);
  EXPECT_THROW(b->SetName(u"ZxPrev1"), EComponentError);
  EXPECT_THROW(b->SetName(u"1abc"), EComponentError);
  EXPECT_THROW(b->SetName(u"a b"), EComponentError);
  // An empty name is no identifier, yet it is accepted: it takes the name away.
  b->SetName(u"Default");
  b->SetName(u"");
  EXPECT_EQ(b->Name(), u"");
}

TEST_F(ComponentTest, DesigningStateSpreadsToOwnedComponents) {
  TComponent form(nullptr);
  form.SetDesigning(true);
  auto* c = Create<TComponent>(&form);
  EXPECT_TRUE(c->ComponentState().Contains(csDesigning));
  form.SetDesigning(false);
  EXPECT_FALSE(c->ComponentState().Contains(csDesigning));
}

TEST_F(ComponentTest, ComponentFreedWithItsOwnerStillNotifiesWatchers) {
  auto* formA = Create<TLogged>(nullptr, "formA");
  auto* settings = Create<TLogged>(formA, "settings");
  TLogged formB(nullptr, "formB");
  auto* prev = Create<TLogged>(&formB, "prev");
  // The call runs the other way round than in the test above, with the watcher as the object, and
  // prev must still hear of settings: the link works in both directions.
  prev->FreeNotification(settings);
  Log.clear();
  delete formA;
  EXPECT_NE(std::find(Log.begin(), Log.end(), "prev -settings"), Log.end());
  // A second free of the watcher's own tree must not touch the freed component again.
  Log.clear();
  delete prev;
  EXPECT_EQ(Log, (std::vector<std::string>{"free prev", "formB -prev"}));
}
