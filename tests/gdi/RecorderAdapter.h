#pragma once
// For test doubles of the recorder: every recorded call does nothing unless overridden. Only
// tests may take defaults; the metafile recorder must write every call.
#include "platform/gdi/DeviceContext.h"

namespace gditest {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class RecorderAdapter : public gdi::GdiRecorder {
 public:
#define HARBOR_TEST_RECORDER_DEFAULT(name, params) void name params override {}
  HARBOR_GDI_RECORDED_CALLS(HARBOR_TEST_RECORDER_DEFAULT)
#undef HARBOR_TEST_RECORDER_DEFAULT
};
#pragma GCC diagnostic pop

}  // namespace gditest
