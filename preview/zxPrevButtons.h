#pragma once
// The preview window's tool buttons, listed once. Their order is the option's value, the bit
// of BtnOptions and the order on the tool bar; the second column says whether a new component
// shows the button. The enumeration, the streamed names and the default set are made from
// this list; the window's own table (ZXPREVFRM.cpp) is checked against it by the compiler.
//
//   X(option, shown by default)
#define HARBOR_PREV_BUTTONS(X) \
  X(boPrintBtn, true)          \
  X(boPrinterSetBtn, false)    \
  X(boFirstPageBtn, true)      \
  X(boPriorPageBtn, true)      \
  X(boNextPageBtn, true)       \
  X(boLastPageBtn, true)       \
  X(boZoomDownBtn, true)       \
  X(boZoomUpBtn, true)         \
  X(boPageWholeBtn, true)      \
  X(boPageWidthBtn, true)      \
  X(boHelpBtn, false)          \
  X(boInfoBtn, false)          \
  X(boCloseBtn, true)
