import logo from '../assets/icon.png';

export default function LauncherApp() {
  return (
    <div className="flex h-screen w-screen overflow-hidden bg-quarn-dark">
      <img src={logo} alt="Q" className="h-10 w-10" />
    </div>
  );
}
