-- Shared by the scripts here; `measure` puts it in front of each one for ardour7-lua.
URI_LV2 = "https://quillet.example/plugins/zarv"

function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend)
	backend:set_sample_rate (48000)
	backend:set_buffer_size (1024)
	assert (AudioEngine:start (false) == 0, "engine did not start")
end

function new_zarv (session, format)
	if format == "lv2" then
		return ARDOUR.LuaAPI.new_plugin (session, URI_LV2, ARDOUR.PluginType.LV2, "")
	end
	return ARDOUR.LuaAPI.new_plugin (session, "Zarv", ARDOUR.PluginType.VST3, "")
end

function zarv_insert (route)
	for i = 0, 16 do
		local proc = route:nth_plugin (i)
		if proc:isnil () then break end
		if string.find (proc:display_name (), "Zarv") then return proc:to_insert () end
	end
	return nil
end

-- Ardour's control of the plug-in's parameter: the LV2 patch property (type 8, 0..100) or the
-- VST3 parameter (0..1, so values are scaled to 0..100 here).
function for_zarv_control (pi, action)
	local auto = pi:to_automatable ()
	for p in auto:all_automatable_params ():iter () do
		local c = auto:automation_control (p, false)
		if not c:isnil () then
			if p:type () == 8 then action (c, 1)
			elseif c:name () == "Zarv" then action (c, 100) end
		end
	end
end

function show_control (pi, label)
	for_zarv_control (pi, function (c, scale) print (string.format ("%s: %.1f", label, c:get_value () * scale)) end)
end

function set_control (pi, value)
	for_zarv_control (pi, function (c, scale) c:set_value (value / scale, PBD.GroupControlDisposition.NoGroup) end)
end
