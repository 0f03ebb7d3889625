#pragma once
// The automation errors, as the host forms catch them. Everything derives from Exception, so
// "swallowed" stays catch (const Exception&).
//
//   EOleError            anything the automation layer raises
//     EOleSysError       a failure with a status code (no office, a call past its deadline,
//                        an office that went away, an unknown member, a bad argument)
//       EOleException    the office raised: Message() is the office's own message
//         EOleFileInUse  the document is open in another office (its lock file names another
//                        user or another program's profile)
//   EVariantError        a variant that cannot do what was asked
//     EVariantTypeCastError, EVariantInvalidOpError
#include <cstdint>

#include "platform/base/Exceptions.h"

using HRESULT = std::int32_t;

// Status codes the layer raises (the values the described interface uses).
inline constexpr HRESULT E_FAIL_CODE = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
// The server is gone (killed, crashed or ended by the watchdog): RPC_E_DISCONNECTED.
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
// The server did not answer within the call's deadline: RPC_E_TIMEOUT.
inline constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);
// No server to attach to, or it could not be started: CO_E_SERVER_EXEC_FAILURE.
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005u);
// The operation is not available here (for example a remote server).
inline constexpr HRESULT E_NOTIMPL_CODE = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
inline constexpr HRESULT STG_E_SHAREVIOLATION = static_cast<HRESULT>(0x80030020u);

HARBOR_EXCEPTION(EOleError, Exception);

class EOleSysError : public EOleError {
 public:
  EOleSysError(String message, HRESULT errorCode) : EOleError(std::move(message)), FErrorCode(errorCode) {}
  HRESULT ErrorCode() const noexcept { return FErrorCode; }

 private:
  HRESULT FErrorCode;
};

class EOleException : public EOleSysError {
 public:
  EOleException(String message, HRESULT errorCode, String source, String helpFile = {}, int helpContext = 0)
      : EOleSysError(std::move(message), errorCode),
        FSource(std::move(source)),
        FHelpFile(std::move(helpFile)),
        FHelpContext(helpContext) {}
  // The office's exception type, e.g. "com.sun.star.lang.IllegalArgumentException".
  const String& Source() const noexcept { return FSource; }
  const String& HelpFile() const noexcept { return FHelpFile; }
  int HelpContext() const noexcept { return FHelpContext; }

 private:
  String FSource;
  String FHelpFile;
  int FHelpContext;
};

class EOleFileInUse : public EOleException {
 public:
  EOleFileInUse(String message, String fileName, String lockedBy)
      : EOleException(std::move(message), STG_E_SHAREVIOLATION, u"harbor.officeserver"),
        FFileName(std::move(fileName)),
        FLockedBy(std::move(lockedBy)) {}
  const String& FileName() const noexcept { return FFileName; }
  // The user named by the lock file.
  const String& LockedBy() const noexcept { return FLockedBy; }

 private:
  String FFileName;
  String FLockedBy;
};

HARBOR_EXCEPTION(EVariantError, Exception);
HARBOR_EXCEPTION(EVariantTypeCastError, EVariantError);
HARBOR_EXCEPTION(EVariantInvalidOpError, EVariantError);
