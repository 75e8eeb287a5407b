-- Wireshark dissector for the RQ-270 bus frames in the packet captures the interface libraries
-- write (RQ270_TRACE=FILE.pcapng, link type USER0). Shows the fields of requests and replies,
-- checks the CRC and pairs each reply with its request of the same link, tag and command.
--
--   tshark -X lua_script:/usr/share/rq270/rq270.lua -r trace.pcapng -2 -R rq270 -V
--   or copy it to ~/.local/lib/wireshark/plugins/ for Wireshark itself.

local rq270 = Proto("rq270", "RQ-270 bus frame")

local commands = {
    [0] = "ReadChannel", [1] = "WriteChannel", [100] = "ReadStatus", [101] = "ClearStatus",
    [102] = "ReadConfig", [103] = "WriteConfig", [200] = "ReadIdentity",
}
local kinds = { [0xA5] = "request", [0x5A] = "reply" }

local f = rq270.fields
f.kind = ProtoField.uint8("rq270.start", "Start", base.HEX, kinds)
f.tag = ProtoField.uint8("rq270.tag", "Tag", base.HEX)
f.address = ProtoField.uint8("rq270.address", "Module address", base.DEC)
f.command = ProtoField.uint8("rq270.command", "Command", base.DEC, commands)
f.channel = ProtoField.uint8("rq270.channel", "Channel", base.DEC)
f.status = ProtoField.uint8("rq270.status", "Status", base.DEC, { [0] = "done" })
local byte_fields = {}
for i = 0, 4 do
    byte_fields[i] = ProtoField.uint8("rq270.b" .. i, "B" .. i, base.HEX)
    f["b" .. i] = byte_fields[i]
end
f.crc = ProtoField.uint16("rq270.crc", "CRC", base.HEX)
f.crc_good = ProtoField.bool("rq270.crc.good", "CRC good")
f.request_in = ProtoField.framenum("rq270.request_in", "Request in", base.NONE,
                                   frametype.REQUEST)
f.response_in = ProtoField.framenum("rq270.response_in", "Reply in", base.NONE,
                                    frametype.RESPONSE)

local e_crc = ProtoExpert.new("rq270.crc.bad", "Bad CRC", expert.group.CHECKSUM,
                              expert.severity.ERROR)
local e_size = ProtoExpert.new("rq270.size", "Not a 12-byte frame", expert.group.MALFORMED,
                               expert.severity.ERROR)
rq270.experts = { e_crc, e_size }

-- Each link of each process is an interface of its own in the capture, so a reply is paired
-- only with a request of its own interface: two links may well use the same tag at once.
-- Wireshark fills in the frame's fields only on a pass that builds the protocol tree, which
-- its first pass does not always do (tshark's only with a read filter, -R).
local interface_id = Field.new("frame.interface_id")

local bits = bit32 or bit
local band, bxor, rshift = bits.band, bits.bxor, bits.rshift

-- CRC-16/MODBUS: polynomial 0xA001 reflected, start 0xFFFF, over every byte before the CRC.
local function crc16(tvb, length)
    local crc = 0xFFFF
    for i = 0, length - 1 do
        crc = bxor(crc, tvb(i, 1):uint())
        for _ = 1, 8 do
            if band(crc, 1) ~= 0 then
                crc = bxor(rshift(crc, 1), 0xA001)
            else
                crc = rshift(crc, 1)
            end
        end
    end
    return crc
end

-- Pairing, filled in frame order on the first pass that knows each frame's interface: the
-- latest request of each interface, tag and command, and what each frame is paired with.
-- A frame seen without its interface is left unpaired rather than paired with another link.
local open_requests = {}
local paired = {}
local last_recorded = 0

function rq270.init()
    open_requests = {}
    paired = {}
    last_recorded = 0
end

function rq270.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "RQ-270"
    local root = tree:add(rq270, tvb())
    if tvb:len() ~= 12 then
        root:add_proto_expert_info(e_size)
        pinfo.cols.info = "no frame (" .. tvb:len() .. " bytes)"
        return tvb:len()
    end
    local start = tvb(0, 1):uint()
    local request = start == 0xA5
    root:add(f.kind, tvb(0, 1))
    root:add(f.tag, tvb(1, 1))
    root:add(f.address, tvb(2, 1))
    root:add(f.command, tvb(3, 1))
    if request then
        root:add(f.channel, tvb(4, 1))
    else
        root:add(f.status, tvb(4, 1))
    end
    for i = 0, 4 do
        root:add(byte_fields[i], tvb(5 + i, 1))
    end
    local sent = tvb(10, 2):le_uint()
    local good = crc16(tvb, 10) == sent
    local crc_item = root:add_le(f.crc, tvb(10, 2))
    root:add(f.crc_good, good):set_generated()
    if not good then
        crc_item:add_proto_expert_info(e_crc)
    end

    local tag = tvb(1, 1):uint()
    local command = tvb(3, 1):uint()
    local interface = interface_id()
    if interface ~= nil and pinfo.number > last_recorded then
        last_recorded = pinfo.number
        local key = tostring(interface.value) .. "/" .. tag .. "/" .. command
        if good and request then
            open_requests[key] = pinfo.number
        elseif good and open_requests[key] ~= nil and kinds[start] then
            local asked = open_requests[key]
            paired[pinfo.number] = asked
            if paired[asked] == nil then paired[asked] = pinfo.number end
            open_requests[key] = nil
        end
    end
    local partner = paired[pinfo.number]
    if partner ~= nil then
        root:add(request and f.response_in or f.request_in, partner):set_generated()
    end

    local what = kinds[start] or string.format("unknown start 0x%02x", start)
    local text = string.format("%s tag=0x%02x addr=%d cmd=%s", what, tag, tvb(2, 1):uint(),
                               commands[command] or tostring(command))
    if not request then
        text = text .. " status=" .. tvb(4, 1):uint()
    end
    if not good then
        text = text .. " [bad CRC]"
    end
    pinfo.cols.info = text
    root:append_text(", " .. text)
    return 12
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, rq270)
