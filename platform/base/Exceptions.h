#pragma once
// One exception hierarchy for the whole family: everything the platform layer or the
// components raise derives from Exception, so "swallowed" means catch (const Exception&).
#include <exception>
#include <string>

#include "platform/base/String.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message) : FMessage(std::move(message)), FUtf8(StringToUtf8(FMessage)) {}
  explicit Exception(std::string_view utf8Message) : Exception(Utf8ToString(utf8Message)) {}
  explicit Exception(const char* utf8Message) : Exception(std::string_view(utf8Message)) {}
  const String& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  String FMessage;
  std::string FUtf8;
};

#define HARBOR_EXCEPTION(Name, Base) \
  class Name : public Base {         \
   public:                           \
    using Base::Base;                \
  }

HARBOR_EXCEPTION(EStreamError, Exception);
HARBOR_EXCEPTION(EFilerError, EStreamError);
HARBOR_EXCEPTION(EReadError, EFilerError);
HARBOR_EXCEPTION(EWriteError, EFilerError);
HARBOR_EXCEPTION(EClassNotFound, EFilerError);
HARBOR_EXCEPTION(EFOpenError, EStreamError);
HARBOR_EXCEPTION(EFCreateError, EStreamError);
// The text form of component streams is a stream too: its syntax errors are stream errors.
HARBOR_EXCEPTION(EParserError, EStreamError);
HARBOR_EXCEPTION(EConvertError, Exception);
HARBOR_EXCEPTION(EListError, Exception);
HARBOR_EXCEPTION(EStringListError, EListError);
HARBOR_EXCEPTION(EComponentError, Exception);
HARBOR_EXCEPTION(EInvalidOperation, Exception);
HARBOR_EXCEPTION(EOutOfResources, Exception);
HARBOR_EXCEPTION(EPrinter, Exception);
HARBOR_EXCEPTION(EInvalidGraphic, Exception);
HARBOR_EXCEPTION(EOSError, Exception);
