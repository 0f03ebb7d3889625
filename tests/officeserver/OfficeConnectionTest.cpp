/*
 * Drives a real office process through TWordApplication and checks documents, late-bound calls,
 * the kinds of connection, the life of the process and the events it sends back. Tests write text
 * through the fixture's helpers, then compare what the document object reports with what is on
 * disk, often read by a second connection. The process is shared by the applications of this
 * program, so a test quits what it started; the test of connection kinds needs to begin with
 * nothing running.
 */
#include <com/sun/star/text/ControlCharacter.hpp>

#include "tests/officeserver/OfficeFixture.h"
#include <fstream>
#include <mutex>

#include "platform/vcl/Application.h"

using namespace officetest;

namespace {

TEST_F(OfficeTest, NewDocumentSavedInBothFormatsReopensWithItsText) {
  TWordApplication app;
  app.Connect();
  auto doc = app.Documents().Add();
  EXPECT_EQ(app.Documents().Count(), 1);
  EXPECT_TRUE(doc->FullName().empty());
  AppendParagraphs(*doc, {u"第１四半期の報告", u"second line"}, false);
  EXPECT_FALSE(doc->Saved());

  struct Case {
    const char* name;
    int format;
    const char* magic;
  };
  // The first two cases name the format, the last two pass -1 and leave the choice to the file
  // extension. The leading bytes prove what was really written, whatever the name says.
  for (const Case c : {Case{"out.doc", wdFormatDocument, "\xD0\xCF\x11\xE0"}, Case{"out.docx", wdFormatXMLDocument, "PK"},
                       Case{"byext.docx", -1, "PK"}, Case{"byext.doc", -1, "\xD0\xCF\x11\xE0"}}) {
    SCOPED_TRACE(c.name);
    // Cleared in each round, or the flag left by the previous save would satisfy the check after
    // SaveAs.
    doc->SetSaved(false);
    doc->SaveAs(File(c.name), c.format);
    EXPECT_TRUE(doc->Saved());
    EXPECT_EQ(doc->FullName(), File(c.name));
    EXPECT_EQ(doc->Name(), Utf8ToString(c.name));
    EXPECT_EQ(FirstBytes(File(c.name), std::strlen(c.magic)), c.magic);
    const String text = TextOfFile(File(c.name));
    EXPECT_NE(text.find(u"第１四半期の報告"), String::npos);
    EXPECT_NE(text.find(u"second line"), String::npos);
  }
  doc->Close();
  EXPECT_TRUE(doc->Closed());
  EXPECT_EQ(app.Documents().Count(), 0);
  // A closed document still answers Closed(), but a call that needs the office's document raises.
  EXPECT_THROW(doc->Saved(), EOleSysError);
  app.Quit();
}

// A store that fails (its folder is a file) raises and leaves the document as it was: saved
// stays saved, changed stays changed, and its name is the old one.
TEST_F(OfficeTest, AFailedSaveAsLeavesTheSavedFlagAndTheName) {
  TWordApplication app;
  // There is no Connect() here: asking for the documents connects by itself.
  auto doc = app.Documents().Add();
  doc->SaveAs(File("first.doc"));
  ASSERT_TRUE(doc->Saved());
  std::ofstream(StringToUtf8(File("blocker"))) << "a file, not a folder";
  const String bad = File("blocker") + u"/x.doc";
  EXPECT_THROW(doc->SaveAs(bad), Exception);
  EXPECT_TRUE(doc->Saved());
  EXPECT_EQ(doc->FullName(), File("first.doc"));
  // The second half starts from a changed document. Code that forced the flag to one fixed value
  // on failure would pass one half and fail the other.
  AppendParagraphs(*doc, {u"changed"}, false);
  ASSERT_FALSE(doc->Saved());
  EXPECT_THROW(doc->SaveAs(bad), Exception);
  EXPECT_FALSE(doc->Saved());
  doc->Close();
  app.Quit();
}

TEST_F(OfficeTest, SaveStoresChangesUnderTheSameName) {
  TWordApplication app;
  auto doc = app.Documents().Add();
  EXPECT_THROW(doc->Save(), EOleException);  // no name yet
  doc->SaveAs(File("keep.doc"));
  AppendParagraphs(*doc, {u"added later"}, false);
  EXPECT_FALSE(doc->Saved());
  doc->Save();
  EXPECT_TRUE(doc->Saved());
  doc->Close();
  // The text is read from disk by another connection, so it shows that Save() wrote the change and
  // did not just set the flag.
  EXPECT_NE(TextOfFile(File("keep.doc")).find(u"added later"), String::npos);
  // Closing with changes dropped leaves the file as it was.
  auto again = app.Documents().Open(File("keep.doc"));
  AppendParagraphs(*again, {u"dropped"}, false);
  again->Close(false);
  EXPECT_EQ(TextOfFile(File("keep.doc")).find(u"dropped"), String::npos);
  app.Quit();
}

TEST_F(OfficeTest, PageCountFollowsTheLayout) {
  TWordApplication app;
  auto doc = app.Documents().Add();
  EXPECT_EQ(doc->PageCount(), 1);
  AppendParagraphs(*doc, {u"PAGE-1", u"PAGE-2", u"PAGE-3"}, true);
  // The first paragraph fills the page a blank document already has, so three paragraphs need two
  // breaks and give three pages.
  EXPECT_EQ(doc->PageCount(), 3);
  doc->SaveAs(File("three.doc"));
  doc->Close();
  auto reopened = app.Documents().Open(File("three.doc"));
  EXPECT_EQ(reopened->PageCount(), 3);
  app.Quit();
}

TEST_F(OfficeTest, LateBoundCallsReachTheSameObjects) {
  // Held by a shared_ptr because the variant below takes shared ownership of the dispatch object;
  // an application on the stack could not be handed over.
  auto app = std::make_shared<TWordApplication>();
  app->Connect();
  const OleVariant word(std::static_pointer_cast<TOleDispatch>(app));
  EXPECT_EQ(word.Get(u"version").AsString(), u"16.0");
  const OleVariant docs = word.Get(u"Documents");
  EXPECT_EQ(docs.Get(u"Count").AsInteger(), 0);
  const OleVariant doc = docs.Invoke(u"Add");
  EXPECT_EQ(docs.Get(u"Count").AsInteger(), 1);
  // Indexes start at 1. The document added by name is reached here through the typed interface,
  // and its change must show in the late-bound Saved.
  AppendParagraphs(*app->Documents().Item(1), {u"by name"}, false);
  EXPECT_FALSE(doc.Get(u"Saved").AsBool());
  // Named arguments are matched by name, so they can come in the reverse of the typed SaveAs
  // order. Member names ignore case, as "version" and "SAVED" show.
  doc.Invoke(u"SaveAs", {}, {{u"FileFormat", wdFormatXMLDocument}, {u"FileName", File("late.docx")}});
  EXPECT_TRUE(doc.Get(u"SAVED").AsBool());
  EXPECT_EQ(FirstBytes(File("late.docx"), 2), "PK");
  // The same document through the collection's default member and through Item.
  EXPECT_EQ(docs.Invoke(u"", {1}).Get(u"FullName").AsString(), File("late.docx"));
  EXPECT_EQ(docs.Invoke(u"Item", {1}).AsObject(), doc.AsObject());
  doc.Put(u"Saved", false);
  EXPECT_FALSE(app->Documents().Item(1)->Saved());
  // One document is open, so 2 is just past the end and must raise.
  EXPECT_THROW(docs.Invoke(u"Item", {2}), EOleSysError);
  doc.Invoke(u"Close", {}, {{u"SaveChanges", wdDoNotSaveChanges}});
  EXPECT_EQ(docs.Get(u"Count").AsInteger(), 0);
  word.Invoke(u"Quit");
}

TEST_F(OfficeTest, ConnectKindsShareOneProcessAndSeparateDocuments) {
  TWordApplication first;
  // This kind only attaches and does not start an office, so it fails until some application in
  // this process has connected.
  first.SetConnectKind(ckRunningInstance);
  EXPECT_THROW(first.Connect(), EOleSysError);  // nothing running yet in this process
  first.SetConnectKind(ckRunningOrNew);
  first.Connect();
  auto a = first.Documents().Add();

  TWordApplication shared;  // ckRunningOrNew: the same application
  shared.Connect();
  EXPECT_EQ(shared.Documents().Count(), 1);

  TWordApplication fresh;
  fresh.SetConnectKind(ckNewInstance);
  fresh.Connect();
  EXPECT_EQ(fresh.Documents().Count(), 0);
  fresh.Documents().Add();
  EXPECT_EQ(fresh.Documents().Count(), 1);
  // The document added in fresh must not show up in first, although one process serves both.
  EXPECT_EQ(first.Documents().Count(), 1);
  // One office process for all of them.
  EXPECT_EQ(fresh.Connection().OfficeProcessId(), first.Connection().OfficeProcessId());

  TWordApplication attached;
  // Attaching switches the connect kind by itself and shows the documents of fresh, not those of
  // first.
  attached.ConnectTo(fresh);
  EXPECT_EQ(attached.ConnectKind(), ckAttachToInterface);
  EXPECT_EQ(attached.Documents().Count(), 1);

  TWordApplication remote;
  remote.SetConnectKind(ckRemote);
  try {
    remote.Connect();
    FAIL() << "a remote connection was made";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_NOTIMPL_CODE);
  }
  // Quitting fresh ends only its own application, so the document of first survives. The attached
  // and shared objects merely disconnect, which leaves first able to quit its application itself.
  fresh.Quit();
  attached.Disconnect();
  EXPECT_EQ(first.Documents().Count(), 1);
  shared.Disconnect();
  first.Quit();
}

TEST_F(OfficeTest, QuitOfTheLastApplicationEndsTheProcessAndConnectStartsAnother) {
  TWordApplication app;
  app.Connect();
  app.Documents().Add();
  const pid_t pid = app.Connection().OfficeProcessId();
  ASSERT_GT(pid, 0);
  app.Quit();
  // Polls up to 500 times at 10 ms, about five seconds, as the process may take a moment to
  // disappear.
  EXPECT_TRUE(GoneFromProcessTable(pid));
  app.Connect();
  const pid_t next = app.Connection().OfficeProcessId();
  EXPECT_GT(next, 0);
  EXPECT_NE(next, pid);
  auto doc = app.Documents().Add();
  EXPECT_EQ(doc->PageCount(), 1);
  app.Quit();
}

TEST_F(OfficeTest, ControllerChangesArePostedToTheGuiThread) {
  TWordApplication app;
  app.Connect();
  int changes = 0;
  std::thread::id ranOn;
  app.Connection().Frame().SetOnControllerChanged([&] {
    ++changes;
    ranOn = std::this_thread::get_id();
  });
  // Empties the queue first, so that the calls pumped further down stem from adding the document.
  Application()->RunPostedCalls();
  auto doc = app.Documents().Add();
  // Posted, not run: the handler waits for the GUI thread's pump.
  EXPECT_EQ(changes, 0);
  Application()->RunPostedCalls();
  // One Add may report more than one controller change, so only a minimum is fixed.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // Headless: there is no X window.
  EXPECT_EQ(app.Connection().Frame().WindowId(), 0u);
  app.Quit();
  // Quit may post further changes. They are run here, while changes and ranOn, which the handler
  // holds by reference, still exist.
  Application()->RunPostedCalls();
}

}  // namespace

