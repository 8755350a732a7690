struct ModelVertexOut{};
bool
ModelVertexOut l(n){

technique G{pass p{
VertexShader=compile v P();}}
