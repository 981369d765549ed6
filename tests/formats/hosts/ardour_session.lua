-- A headless Ardour session with one plug-in on one mono track, for ardour7-lua:
--   ardour7-lua ardour_session.lua DIR NAME URI LV2|VST3 DEVICE SECONDS PRESET [CONTROL=VALUE]...
-- The dummy backend's DEVICE ("Square Wave", "Uniform White Noise", ...) feeds the
-- track's input; the plug-in goes first on the track; PRESET ("-" for none) is loaded
-- by its label, then each control, by its label, takes VALUE; the input is
-- recorded for SECONDS with the plug-in running, then the session is saved and closed.
local dir, name, uri, kind, device, seconds, preset = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber(arg[6]), arg[7]
assert(dir and name and uri and kind and device and seconds and preset,
       "usage: DIR NAME URI LV2|VST3 DEVICE SECONDS PRESET [CONTROL=VALUE]...")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name(device)
assert(create_session(dir, name, 48000), "cannot create the session")

local track = Session:new_audio_track(1, 1, nil, 1, "t", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
assert(track, "no track")

local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
assert(types[kind], "unknown plug-in type " .. kind)
local processor = ARDOUR.LuaAPI.new_plugin(Session, uri, types[kind], "")
assert(not processor:isnil(), "Ardour cannot make " .. uri)
assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "the track refused the plug-in")
local insert = processor:to_insert()
local plugin = insert:plugin(0)
print("plug-in: " .. plugin:name())

if preset ~= "-" then
  local record = plugin:preset_by_label(preset)
  assert(record, "no preset " .. preset)
  assert(plugin:load_preset(record), "the preset did not load")
  print("preset: " .. preset)
end
-- The number Ardour gives a control: its place among the plug-in's controls (a VST3's
-- hidden ones count too).
local function controlNumber(label)
  local number = 0
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) then
      local _, t = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
      if plugin:parameter_is_input(i) and t[2].label == label then return number end
      number = number + 1
    end
  end
  return nil
end

for n = 8, #arg do
  local label, value = string.match(arg[n], "^(.-)=(.+)$")
  assert(label, "bad control " .. arg[n])
  local number = controlNumber(label)
  assert(number, "no control " .. label)
  assert(ARDOUR.LuaAPI.set_plugin_insert_param(insert, number, tonumber(value)), "control " .. label .. " refused")
  print("control " .. label .. " (" .. number .. ") = " .. value)
end

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
ARDOUR.LuaAPI.usleep(200000)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(math.floor(seconds * 1000000))
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)

Session:save_state("", false, false, false, false, false)
close_session()
print("saved")
