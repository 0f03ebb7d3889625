#pragma once
// The text form of component streams:
//
//   object Default: TzxSetPrinter
//     PrinterName = 'EPSON PM-3300C'
//     ADevData = {
//       DC0000...}
//     DesignValue = (
//       'EPSON PM-3300C'
//       0)
//   end
//
// Strings are quoted, with #nnnn (decimal code units) for anything outside printable ASCII;
// binary values are hexadecimal in braces; lists are in parentheses, sets in brackets,
// collections in angle brackets. The conversion is lossless: text -> binary gives back the
// stream the writer would produce for the same values.
#include "platform/vcl/Streams.h"

void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);  // syntax errors raise EParserError

// Convenience forms over byte vectors and strings.
std::string ComponentBinaryToText(const std::vector<std::uint8_t>& binary);
std::vector<std::uint8_t> ComponentTextToBinary(std::string_view text);
