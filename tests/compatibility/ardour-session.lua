-- Writes an Ardour session that holds both plug-ins, as a user's project does: a track with the
-- VST3 plug-in, every control away from its default and the analog noise on, and a track with the
-- LV2 plug-in on the factory preset that has the noise on. saved-by-0.2.0/ardour-session/ was
-- written by it with Debian 12's Ardour 7 headless (ardour7-lua, from the ardour package) and
-- 0.2.0's modules, then trimmed to the session file and the LV2 state folder:
--
--   home=$(mktemp -d); mkdir -p "$home/.vst3" "$home/.lv2"
--   cp -r OLD/Quillstone.vst3 "$home/.vst3/"; cp -r OLD/Quillstone.lv2 "$home/.lv2/"
--   HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$home/.vst3/Quillstone.vst3"
--   HOME=$home jackd -d dummy -r 48000 &      (Debian's Ardour offers JACK, ALSA and PulseAudio)
--   HOME=$home ardour7-lua tests/compatibility/ardour-session.lua FOLDER
--
-- The folder is the script's first argument (the folder's name is the session's).

local folder = assert (arg and arg[1], "usage: ardour7-lua ardour-session.lua FOLDER")
AudioEngine:set_backend ("JACK", "", "")
AudioEngine:start (false)
local session = create_session (folder, "saved-by-0.2.0", 48000)
assert (session, "Ardour cannot make a session in " .. folder)

local tracks = session:new_audio_track (2, 2, nil, 2, "Track", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true, false)
local function insert (track, id, kind)
  local plugin = ARDOUR.LuaAPI.new_plugin (session, id, kind, "")
  assert (not plugin:isnil (), "Ardour does not find the plug-in " .. id)
  track:add_processor_by_index (plugin, 0, nil, true)
  return plugin
end
local vst3 = insert (tracks:front (), "ABCDEF019182FAEB4B6C79744B6C7950", ARDOUR.PluginType.VST3)
local lv2 = insert (tracks:back (), "https://kalyt.example/plugins/quillstone", ARDOUR.PluginType.LV2)

-- In Ardour's normalised terms, in the plug-in's parameter order: 20 Hz, boost 6, atten 3, 16 kHz,
-- boost 7, bandwidth 3, 5 kHz, atten 2, EQ in, noise on, output -1.5 dB.
local values = { 0.0, 0.6, 0.3, 1.0, 0.7, 0.3, 0.0, 0.2, 1.0, 1.0, 0.4375 }
for i, value in ipairs (values) do
  assert (ARDOUR.LuaAPI.set_processor_param (vst3, i - 1, value), "cannot set parameter " .. (i - 1))
end

local lv2plugin = lv2:to_insert ():plugin (0)
local preset = lv2plugin:preset_by_label ("Special: old radio with hiss")
assert (preset, "the LV2 plug-in has no preset \"Special: old radio with hiss\"")
assert (lv2plugin:load_preset (preset), "Ardour cannot load the preset")

session:save_state ("", false, false, false, false, false)
close_session ()
