#pragma once
// Class registry for components created while a stream is read, and whole-component helpers.
#include <functional>

#include "platform/vcl/Component.h"
#include "platform/vcl/Streams.h"

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

void RegisterComponentClass(const String& className, TComponentFactory factory);
TComponentFactory FindComponentClass(std::u16string_view className);

// The component stream of instance, written to / read from a stream.
void WriteComponentToStream(TComponent& instance, TStream& stream);
void ReadComponentFromStream(TComponent& instance, TStream& stream);
