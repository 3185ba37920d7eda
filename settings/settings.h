// The settings file VANTREL.INI: read once at start, Unreadmessages written back at stop.
#pragma once

constexpr const char* kSettingsFile = "VANTREL.INI";
constexpr const char* kSettingsSection = "vantrel";

/// Fills the settings fields and changes the current drive and directory.
void read_settings();
/// Writes the unread-messages flag and flushes the file.
void save_unread_messages();
