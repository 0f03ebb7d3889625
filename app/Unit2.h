#pragma once
// The launcher's Word host form: the host form as it comes, under the name the launcher gave
// it; the main window docks it and hands it the sample document.
#include "office/zxWordEx.h"

class TzxWordFormEx1 : public TzxWordFormEx {
 public:
  explicit TzxWordFormEx1(TComponent* AOwner);
  String ClassName() const override { return u"TzxWordFormEx1"; }
};

extern TzxWordFormEx1* zxWordFormEx1;
