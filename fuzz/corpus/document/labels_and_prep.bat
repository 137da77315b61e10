rem Stations with generated labels; the palette is made between layers.
echo 1 2 Tulsa > labels.txt
echo 3 4 Norman >> labels.txt
psbasemap -R0/10/0/10 -JX6i -Ba2g1 -K > stations.ps
psxy stations.xy -R -J -Sc0.1i -Gred -O -K >> stations.ps
makecpt -Cjet -T0/100/10 > depth.cpt
psxy wells.xy -R -J -Ss0.1i -Cdepth.cpt -O -K >> stations.ps
pstext labels.txt -R -J -O -K >> stations.ps
psscale -D3i/-0.4i/4i/0.1ih -Cdepth.cpt -B20 -O >> stations.ps
