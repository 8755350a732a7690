struct GuiVertexIn{};struct u{float n(GuiVertexIn[]
technique S{pass P{VertexShader=compile _ v();}}