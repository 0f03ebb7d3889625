#pragma once
// The private scheduler's PDF printer as the print tests watch it (scripts/test points
// HARBOR_CUPS_PDF_OUT at its output folder): the files it has written, its active jobs, and
// waiting for new files under a wall-clock deadline (each look at the queue may itself take
// seconds, and a stopped queue keeps its job for ever). The wait measures nothing.
#include <cups/cups.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/vcl/forms/Forms.h"

namespace pdfout {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline std::set<std::string> PdfOutputs() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Env("HARBOR_CUPS_PDF_OUT"), ec))
    if (e.path().extension() == ".pdf") files.insert(e.path().string());
  return files;
}

inline int ActiveJobs() {
  int active = 0;
  if (http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr)) {
    cups_job_t* jobs = nullptr;
    active = cupsGetJobs2(http, &jobs, "PDF", 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(active, jobs);
    httpClose(http);
  }
  return active;
}

// The new outputs whose names hold title, once the printer has no job left.
inline std::vector<std::string> NewPdfs(const std::set<std::string>& before, const std::string& title, std::size_t want,
                                        std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::vector<std::string> found;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    found.clear();
    if (ActiveJobs() == 0)
      for (const std::string& f : PdfOutputs())
        if (!before.count(f) && std::filesystem::path(f).filename().string().find(title) != std::string::npos)
          found.push_back(f);
    if (found.size() >= want || std::chrono::steady_clock::now() >= deadline) break;
    ProcessMessagesUntil([] { return false; }, 100);
  }
  return found;
}

}  // namespace pdfout
