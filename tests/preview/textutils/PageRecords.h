/*
 * Walks through a metafile's records without drawing them and collects the text, polyline and line
 * calls into flat lists that a test can compare. On the way Read keeps a small model of the device
 * context: a table of created objects, the selected font and pen, the background mode and the
 * current point. Each drawing record is stored with a copy of the state in force at that moment,
 * so later selections do not alter earlier entries. Coordinates are taken as recorded, with no
 * mapping applied.
 */
#pragma once
// What a recorded page holds, decoded from its records: the text calls with the font in use,
// the polylines and the lines with the pen in use. Enough to check where the text methods put
// each character and each box.
#include <map>
#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/emf/EmfCodec.h"
#include "platform/gdi/emf/EmfRecords.h"
#include "platform/gdi/emf/EnhMetaFile.h"

namespace page_records {

struct Text {
  int X = 0, Y = 0;
  String Chars;
  std::vector<LONG> Dx;
  UINT Options = 0;
  LOGFONTW Font;
  int BkMode = 0;
};
// The defaults stand for the black solid pen that a device context has before any other is
// selected.
struct Pen {
  UINT Style = PS_SOLID;
  int Width = 0;
  COLORREF Color = 0;
};
struct Polyline {
  std::vector<POINT> Points;
  Pen With;
};
struct Line {
  POINT From, To;
  Pen With;
};

struct Page {
  std::vector<Text> Texts;
  std::vector<Polyline> Polylines;
  std::vector<Line> Lines;
  std::string Dump;  // every record, one a line, for failure messages
};

inline Page Read(HENHMETAFILE mf) {
  Page page;
  page.Dump = emf::DumpEnhMetaFile(mf);
  // An invalid metafile gives empty lists, not a failure here; Dump is set before this test.
  if (!emf::IsValidEnhMetaFile(mf)) return page;
  const emf::EnhMetaFile& file = *mf;
  struct Object {
    bool IsFont = false, IsPen = false;
    LOGFONTW Font;
    Pen P;
  };
  std::map<DWORD, Object> objects;
  LOGFONTW font;
  Pen pen;
  // A new device context starts opaque, so text recorded before any change of mode is reported
  // that way.
  int bkMode = OPAQUE;
  POINT current{0, 0};
  for (std::size_t i = 0; i < file.RecordCount(); ++i) {
    const emf::RecordView r = file.Record(i);
    switch (r.Type) {
      case EMR_EXTCREATEFONTINDIRECTW: {
        emf::Rec<EMR_EXTCREATEFONTINDIRECTW> f;
        emf::ReadRecord(r, f);
        objects[f.Index] = Object{true, false, f.Font, {}};
        break;
      }
      case EMR_CREATEPEN: {
        emf::Rec<EMR_CREATEPEN> p;
        emf::ReadRecord(r, p);
        objects[p.Index] = Object{false, true, {}, Pen{p.Pen.lopnStyle, p.Pen.lopnWidth.X, p.Pen.lopnColor}};
        break;
      }
      case EMR_EXTCREATEPEN: {
        emf::Rec<EMR_EXTCREATEPEN> p;
        emf::ReadRecord(r, p);
        objects[p.Index] = Object{false, true, {}, Pen{p.Style, static_cast<int>(p.Width), p.Color}};
        break;
      }
      case EMR_SELECTOBJECT: {
        emf::Rec<EMR_SELECTOBJECT> h;
        emf::ReadRecord(r, h);
        // An index that is not in the table, such as a stock object or a brush, leaves font and
        // pen as they are.
        if (auto it = objects.find(h.Index); it != objects.end()) {
          if (it->second.IsFont) font = it->second.Font;
          if (it->second.IsPen) pen = it->second.P;
        }
        break;
      }
      case EMR_DELETEOBJECT: {
        emf::Rec<EMR_DELETEOBJECT> h;
        emf::ReadRecord(r, h);
        // Only the table entry goes; font and pen are copies, so a deleted object does not disturb
        // them.
        objects.erase(h.Index);
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        emf::Rec<EMR_CREATEBRUSHINDIRECT> b;
        emf::ReadRecord(r, b);
        // A brush may take over the index of a deleted object. Dropping the entry keeps a later
        // selection of the brush from bringing back an old font or pen.
        objects.erase(b.Index);
        break;
      }
      case EMR_SETBKMODE: {
        emf::Rec<EMR_SETBKMODE> m;
        emf::ReadRecord(r, m);
        bkMode = static_cast<int>(m.Value);
        break;
      }
      case EMR_EXTTEXTOUTW: {
        emf::Rec<EMR_EXTTEXTOUTW> t;
        emf::ReadRecord(r, t);
        page.Texts.push_back(Text{t.Reference.X, t.Reference.Y, t.Text, t.Dx, t.Options, font, bkMode});
        break;
      }
      case EMR_POLYLINE16:
      case EMR_POLYLINE: {
        // Both record types end up in this one structure, so the 16-bit and 32-bit forms look the
        // same to the tests.
        emf::Rec<EMR_POLYLINE16> p;
        if (r.Type == EMR_POLYLINE16) {
          emf::ReadRecord(r, p);
        } else {
          emf::Rec<EMR_POLYLINE> p32;
          emf::ReadRecord(r, p32);
          p.Points = p32.Points;
        }
        page.Polylines.push_back(Polyline{p.Points, pen});
        break;
      }
      case EMR_MOVETOEX: {
        emf::Rec<EMR_MOVETOEX> p;
        emf::ReadRecord(r, p);
        current = p.Pt;
        break;
      }
      case EMR_LINETO: {
        emf::Rec<EMR_LINETO> p;
        emf::ReadRecord(r, p);
        page.Lines.push_back(Line{current, p.Pt, pen});
        // A line moves the current point to its end, so the next one joins on without a move in
        // between.
        current = p.Pt;
        break;
      }
      default:
        break;
    }
  }
  return page;
}

}  // namespace page_records
