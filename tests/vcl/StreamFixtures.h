/*
 * Provides two components whose state can be stored in a stream, loaded into another instance and
 * compared field by field. Published properties go through a table that extends the one of
 * TComponent and reaches the fields by getters, setters or lambdas. Data without a published
 * property goes through DefineProperties, which pairs a reader with a writer for each name; the
 * two must handle the same values in the same order.
 */
#pragma once
// Small components that store themselves the way the family's components do: published
// properties, a design position and properties of their own (lists and binary data).
#include <vector>

#include "platform/vcl/Component.h"
#include "platform/vcl/Filer.h"

// The order matters: TKindsLike lists the stored names by position, poPortrait for 0 and
// poLandscape for 1.
enum TTestOrientation { toPortrait, toLandscape };
enum TTestOption { opPrint, opZoom, opClose };

// Stores itself like the printer-settings component: PrinterName, DevDataSize, ADevData and
// the DesignValue list of six values.
class TSettingsLike : public TComponent {
 public:
  using TComponent::TComponent;
  // Differs from the C++ class name on purpose of the format: this is the name of the component
  // being imitated.
  String ClassName() const override { return u"TzxSetPrinter"; }

  String PrinterName() const { return FPrinterName; }
  void SetPrinterName(const String& v) { FPrinterName = v; }

  const TPropertyTable& PublishedProperties() const override {
    // Built once, on the first call, and shared by all instances; the returned reference stays
    // valid after the call.
    static const TPropertyTable table = [] {
      TPropertyTable t(&TComponent::ClassPropertyTable());
      t.Str(u"PrinterName", &TSettingsLike::PrinterName, &TSettingsLike::SetPrinterName);
      return t;
    }();
    return table;
  }

  // The lambdas capture this, so they may run only while the component lives. The last argument is
  // true whatever the fields hold, so even empty data is offered for writing.
  void DefineProperties(TFiler& f) override {
    TComponent::DefineProperties(f);
    f.DefineProperty(u"DevDataSize", [this](TReader& r) { DevSize = r.ReadInteger(); },
                     [this](TWriter& w) { w.WriteInteger(DevSize); }, true);
    f.DefineBinaryProperty(u"ADevData", [this](TStream& s) {
          // The length comes from the stream, not from DevSize. The two are stored separately, and
          // a test that wants them to agree must set both.
          DevData.resize(static_cast<std::size_t>(s.Size()));
          s.ReadBuffer(DevData.data(), DevData.size());
        },
        [this](TStream& s) { s.WriteBuffer(DevData.data(), DevData.size()); }, true);
    f.DefineProperty(u"DesignValue", [this](TReader& r) {
          r.ReadListBegin();
          // The six values carry no names, so their order alone identifies them. The writer puts
          // FPrinterName first, but the reader stores it in DesignPrinter, which keeps the value
          // from the list apart from the published PrinterName.
          DesignPrinter = r.ReadString();
          Orientation = r.ReadInteger();
          PaperName = r.ReadString();
          PaperNumber = r.ReadInteger();
          BinNumber = r.ReadInteger();
          DriverVersion = r.ReadInteger();
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          w.WriteListBegin();
          w.WriteString(FPrinterName);
          w.WriteInteger(Orientation);
          w.WriteString(PaperName);
          w.WriteInteger(PaperNumber);
          w.WriteInteger(BinNumber);
          w.WriteInteger(DriverVersion);
          w.WriteListEnd();
        },
        true);
  }
  void Loaded() override {
    TComponent::Loaded();
    // Counts the calls, so a test can tell a missing call from a repeated one.
    ++LoadedCalls;
  }

  String FPrinterName;
  int DevSize = 0;
  std::vector<std::uint8_t> DevData;
  String DesignPrinter, PaperName;
  int Orientation = 0, PaperNumber = 0, BinNumber = 0, DriverVersion = 0;
  int LoadedCalls = 0;
};

// Published properties of every kind the stream knows.
class TKindsLike : public TComponent {
 public:
  using TComponent::TComponent;
  String ClassName() const override { return u"TKindsLike"; }
  int Count() const { return FCount; }
  void SetCount(int v) { FCount = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  TTestOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTestOrientation v) { FOrientation = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  String Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  std::int64_t Options() const { return FOptions; }

  const TPropertyTable& PublishedProperties() const override {
    static const TPropertyTable table = [] {
      TPropertyTable t(&TComponent::ClassPropertyTable());
      // The last argument of Count, Enabled, Orientation and Color is the default and equals the
      // initial value of the field. Keep them in step: component streams by convention leave out a
      // property at its default, and loading then relies on the initial value.
      t.Integer(u"Count", &TKindsLike::Count, &TKindsLike::SetCount, 1);
      t.Boolean(u"Enabled", &TKindsLike::Enabled, &TKindsLike::SetEnabled, true);
      t.Enum(u"Orientation", &TKindsLike::Orientation, &TKindsLike::SetOrientation,
             {u"poPortrait", u"poLandscape"}, std::optional<TTestOrientation>(toPortrait));
      t.Color(u"Color", &TKindsLike::Color, &TKindsLike::SetColor, std::optional<TColor>(clBtnFace));
      t.Str(u"Caption", &TKindsLike::Caption, &TKindsLike::SetCaption);
      // Options has no setter, so the entry is built by hand and its lambdas reach the field
      // directly. The casts require that the component is a TKindsLike. The default 3 is 1 + 2,
      // the first two names of the set.
      TPropInfo set{u"Options", TPropKind::pkSet,
                    [](const TComponent& c) { return TPropValue{static_cast<const TKindsLike&>(c).FOptions}; },
                    [](TComponent& c, const TPropValue& v) { static_cast<TKindsLike&>(c).FOptions = std::get<std::int64_t>(v); },
                    {}, TPropValue{std::int64_t{3}}, {u"boPrint", u"boZoom", u"boClose"}};
      t.Add(std::move(set));
      return t;
    }();
    return table;
  }

  int FCount = 1;
  bool FEnabled = true;
  TTestOrientation FOrientation = toPortrait;
  TColor FColor = clBtnFace;
  String FCaption;
  std::int64_t FOptions = 3;
};
