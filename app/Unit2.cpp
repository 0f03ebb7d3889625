/*
 * Constructs the Word host form, changing only its component name.
 */
#include "app/Unit2.h"

TzxWordFormEx1* zxWordFormEx1 = nullptr;

TzxWordFormEx1::TzxWordFormEx1(TComponent* AOwner) : TzxWordFormEx(AOwner) { SetName(u"zxWordFormEx1"); }
