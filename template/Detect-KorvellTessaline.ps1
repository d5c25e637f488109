# Detection script for an Intune Win32 app or a Configuration Manager
# application that deploys KORVELL Tessaline with UpgradeDeploy.exe
# (docs/deploying.md, section 1.3). It reports "installed" (one line on
# standard output, exit code 0) when the product is at $Version or newer
# and nothing waits for the next logon, and "not installed" (no output,
# exit code 0) otherwise, also before the first deployment, when the
# runner is not yet on the PC. Run it as SYSTEM.

# The medium's Setup.exe version, as MediumCheck.exe prints it.
$Version = '1.0.14'

$runner = Join-Path $env:SystemRoot 'Logs\KORVELL\UpgradeDeploy.exe'
if (Test-Path -LiteralPath $runner -PathType Leaf) {
    $line = & $runner --detect $Version
    if ($LASTEXITCODE -eq 0 -and $line) { Write-Output $line }
}
exit 0
