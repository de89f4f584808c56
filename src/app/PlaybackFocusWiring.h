#pragma once

class AudioPlayerService;
class InstantTTSService;
class PlaybackFocus;

// Tells `focus` what the read-aloud and the library's audio do, and carries out what it decides
// on them, for as long as `focus` lives.
void wirePlaybackFocus(PlaybackFocus& focus, InstantTTSService& readAloud, AudioPlayerService& library);
