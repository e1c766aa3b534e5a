/*
 * Defines the three program-wide start texts that StartTexts.h declares.
 */
#include "StartTexts.h"

LinkFields g_linkFields;
std::wstring g_startItem;
std::wstring g_installerText;

