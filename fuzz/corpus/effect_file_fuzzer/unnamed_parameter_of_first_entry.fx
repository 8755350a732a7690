struct ModelVertexOut{};float ColorPS(ModelVertexOut:i){}t ColorPS(){
technique p
{pass P{VertexShader=compile s ColorPS();}}